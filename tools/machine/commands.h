// The sub-commands of the machine tool. Each takes its own arguments and
// returns the process exit status (0 success, 1 failure, 2 usage).
#pragma once

#include <string>
#include <vector>

using Arguments = std::vector<std::string>;

int CmdInit(const Arguments& args);
int CmdTree(const Arguments& args);
int CmdGet(const Arguments& args);
int CmdSet(const Arguments& args);
int CmdDelete(const Arguments& args);
int CmdLoad(const Arguments& args);
int CmdSave(const Arguments& args);
int CmdPath(const Arguments& args);
int CmdWinPath(const Arguments& args);
int CmdVersion(const Arguments& args);
int CmdBoot(const Arguments& args);
int CmdSpooler(const Arguments& args);
