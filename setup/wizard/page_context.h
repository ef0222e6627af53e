// What every page and control of the wizard works with: the environment
// (profiles, options, log), the command interpreter, the wizard that shows
// them, the bitmap look-up, and the installation run, printer list,
// network ports and printer search of the application (null where a
// wizard runs without them, as in most page tests).
#pragma once

class CBitmapLookup;
class CCmdOperator;
class CInstallEnv;
class CInstallRun;
class CMyPrinter;
class CNetworkPrinter;
class CPrinterSearch;
class CWizard;

struct CPageContext {
    CInstallEnv& env;
    CCmdOperator& commands;
    CWizard& wizard;
    const CBitmapLookup& bitmaps;
    CInstallRun* installRun = nullptr;
    CMyPrinter* printers = nullptr;
    CNetworkPrinter* network = nullptr;
    CPrinterSearch* printerSearch = nullptr;
};
