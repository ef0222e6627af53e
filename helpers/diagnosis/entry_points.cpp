// The entry points of the diagnosis and test-page library.
#include "common/export.h"
#include "common/test_page.h"
#include "diagnosis/diagnosis_report.h"
#include "helpers/helper_api.h"

namespace {

// What the installer takes for "not printed": it prints its own page.
constexpr int32_t kNotPrinted = -1;
// DiagnosisEx: the plain diagnosis is to follow.
constexpr int32_t kGoOnWithDiagnosis = 1;

int32_t TestPage(const char* printer)
{
    if (!printer || !*printer)
        return kNotPrinted;
    return helper::Guarded(kNotPrinted, [&] {
        return helper::WriteTestPage(printer).empty() ? kNotPrinted : 0;
    });
}

}  // namespace

HELPER_EXPORT int32_t Diagnosis(const char* manufacturer, const char* printer, const char* model,
                                const char* vidPid)
{
    if (!manufacturer || !printer || !model || !vidPid)
        return 0;
    return helper::Guarded(0, [&] {
        return helper::WriteDiagnosisReport({manufacturer, printer, model, vidPid}).empty() ? 0 : 1;
    });
}

// Nothing precedes the plain diagnosis here.
HELPER_EXPORT int32_t DiagnosisEx(const char*, const char*, const char*, const char*, int32_t)
{
    return kGoOnWithDiagnosis;
}

HELPER_EXPORT int32_t PrintTestPage(const char* printer, const char*, const char*, const char*,
                                    const char*)
{
    return TestPage(printer);
}

HELPER_EXPORT int32_t MetaTestPage(const char* printer, const char*)
{
    return TestPage(printer);
}

HELPER_EXPORT int32_t PrintPrnFile(const char* printer, const char*)
{
    return TestPage(printer);
}
