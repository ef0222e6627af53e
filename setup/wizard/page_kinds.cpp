/*
 * Chooses and creates the page object for a dialog section from the section's name. FindPageKind
 * turns the name into a row of a constant table, and CreatePageOfKind switches on that row's
 * template number to pick the class. A new kind therefore needs both a row and a case: with the
 * row alone it gets a plain page and a log line.
 */
#include "wizard/page_kinds.h"

#include "env/env_text.h"
#include "env/install_env.h"
#include "log/log.h"
#include "wizard/dialog_templates.h"
#include "wizard/page_context.h"
#include "wizard/pages/add_tcpip_port_page.h"
#include "wizard/pages/copy_page.h"
#include "wizard/pages/device_connect_page.h"
#include "wizard/pages/finish_page.h"
#include "wizard/pages/install_page.h"
#include "wizard/pages/item_page.h"
#include "wizard/pages/license_page.h"
#include "wizard/pages/search_avi_page.h"
#include "wizard/pages/select_net_printer1_page.h"
#include "wizard/pages/select_net_printer_page.h"
#include "wizard/pages/select_type_page.h"
#include "wizard/pages/set_ip_page.h"
#include "wizard/pages/set_printer_pages.h"
#include "wizard/pages/test_page_page.h"
#include "wizard/wizard_page.h"

namespace {

// In this order: a prefix with the digit 1 never holds the one without it,
// so both forms are told apart.
constexpr PageKind kPageKinds[] = {
    {"NORMAL.", kTemplatePlain},
    {"DEVICE_CONNECT.", 132},
    {"CUSTOM.", 134},
    {"COPYFILE.", 135},
    {"INSTALL.", 136},
    {"INSTALL1.", 146},
    {"TEST_PAGE.", 137},
    {"FINISH.", kTemplateFinish},
    {"SELECT_NET_PRINTER.", 139},
    {"SEARCH_AVI.", 140},
    {"SELECT_NET_PRINTER1.", 141},
    {"ADD_TCPIP_PORT.", 142},
    {"SET_IP.", 143},
    {"SET_PRINTER.", 144},
    {"SET_PRINTER1.", 148},
    {"SELECT_TYPE.", 145},
    {"LICENSE.", kTemplateLicense},
};

}  // namespace

// The name is upper-cased first, so "dlg_install1.a" is searched as "DLG_INSTALL1.A". "INSTALL."
// does not match because the 1 stands before the dot, and "INSTALL1." then gives template 146. The
// pointer leads into the constant table, so it stays valid and must not be deleted.
const PageKind* FindPageKind(const std::string& sectionName)
{
    const std::string upper = UpperCase(sectionName);
    for (const PageKind& kind : kPageKinds)
        if (upper.find(kind.prefix) != std::string::npos)
            return &kind;
    return nullptr;
}

std::unique_ptr<CWizardPage> CreatePageOfKind(const std::string& sectionName, CPageContext& context)
{
    const PageKind* kind = FindPageKind(sectionName);
    // A name of no known kind yields null, which the caller has to handle; this differs from a
    // known kind without a class, which still yields a page.
    if (!kind)
        return nullptr;
    // The labels come from the page classes, so two classes with the same template number would
    // not compile here.
    switch (kind->templateId) {
    case kTemplatePlain: return std::make_unique<CWizardPage>(context, kTemplatePlain);
    case kTemplateLicense: return std::make_unique<CLicensePage>(context);
    case kTemplateFinish: return std::make_unique<CFinishPage>(context);
    case CItemPage::kTemplateId: return std::make_unique<CItemPage>(context);
    case CSelectTypePage::kTemplateId: return std::make_unique<CSelectTypePage>(context);
    case CCopyPage::kTemplateId: return std::make_unique<CCopyPage>(context);
    case CInstallPage::kTemplateId: return std::make_unique<CInstallPage>(context);
    case CInstallPage1::kTemplateId: return std::make_unique<CInstallPage1>(context);
    case CTestPagePage::kTemplateId: return std::make_unique<CTestPagePage>(context);
    case CSearchAviPage::kTemplateId: return std::make_unique<CSearchAviPage>(context);
    case CDeviceConnnectDlg::kTemplateId: return std::make_unique<CDeviceConnnectDlg>(context);
    case CSelectNetPrinterPage::kTemplateId: return std::make_unique<CSelectNetPrinterPage>(context);
    case CSelectNetPrinter1Page::kTemplateId: return std::make_unique<CSelectNetPrinter1Page>(context);
    case CAddTcpIpPortPage::kTemplateId: return std::make_unique<CAddTcpIpPortPage>(context);
    case CSetIpPage::kTemplateId: return std::make_unique<CSetIpPage>(context);
    case CSetPrinterPage::kTemplateId: return std::make_unique<CSetPrinterPage>(context);
    case CSetPrinter1Page::kTemplateId: return std::make_unique<CSetPrinter1Page>(context);
    // Reached by a row whose number has no case above. The log line names the section and the
    // prefix that matched.
    default:
        // The kinds still to come show what their section configures.
        context.env.Log().Write("Page [%s]: the %s page is not built yet, a plain page stands in",
                                sectionName.c_str(), kind->prefix);
        return std::make_unique<CWizardPage>(context, kTemplatePlain);
    }
}
