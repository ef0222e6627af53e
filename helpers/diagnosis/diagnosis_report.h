// The diagnosis report: a text file Diagnosis_<printer>.txt in the
// machine's temporary directory that tells which printer was asked about
// and which connected USB printers are that model.
#pragma once

#include <string>

namespace helper {

struct DiagnosisRequest {
    std::string manufacturer;
    std::string printer;
    std::string model;
    std::string vidPid;
};

// The report's text for the printers seen now.
std::string DiagnosisReportText(const DiagnosisRequest& request);

// Writes the report; its Windows path, empty when it could not be written.
std::string WriteDiagnosisReport(const DiagnosisRequest& request);

}  // namespace helper
