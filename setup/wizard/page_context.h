// What every page and control of the wizard works with: the environment
// (profiles, options, log), the command interpreter, the wizard that shows
// them, the bitmap look-up, and the installation run of the application
// (null where a wizard runs without one, as in page tests).
#pragma once

class CBitmapLookup;
class CCmdOperator;
class CInstallEnv;
class CInstallRun;
class CWizard;

struct CPageContext {
    CInstallEnv& env;
    CCmdOperator& commands;
    CWizard& wizard;
    const CBitmapLookup& bitmaps;
    CInstallRun* installRun = nullptr;
};
