// Stand-in for the copy engine until it is built: copy and delete
// sections log that they are not available and fail.
#include "commands/copy_file.h"

#include "env/install_env.h"
#include "log/log.h"

struct CCopyFile::State {
    CInstallEnv& env;
};

CCopyFile::CCopyFile(CInstallEnv& env, CUiPort&) : state_(new State{env}) {}
CCopyFile::~CCopyFile() = default;

bool CCopyFile::CopyFileCommand(const CommandRecord& record)
{
    state_->env.Log().Write("%s : not available", record.type.c_str());
    return false;
}

bool CCopyFile::DeleteFileCommand(const CommandRecord& record)
{
    state_->env.Log().Write("%s : not available", record.type.c_str());
    return false;
}
