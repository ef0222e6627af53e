// What every page and control of the wizard works with: the environment
// (profiles, options, log), the command interpreter, the wizard that shows
// them, and the bitmap look-up.
#pragma once

class CBitmapLookup;
class CCmdOperator;
class CInstallEnv;
class CWizard;

struct CPageContext {
    CInstallEnv& env;
    CCmdOperator& commands;
    CWizard& wizard;
    const CBitmapLookup& bitmaps;
};
