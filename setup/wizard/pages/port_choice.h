// What the network port pages share: the port choice a page starts from
// and the one it ends with, in the install paths and the printer list, and
// the fields the user types into.
#pragma once

#include <string>

class CInstallPaths;
class CMyPrinter;
class CWizardPage;
class QLineEdit;

// No port chosen yet: the printers' set-port flags cleared, the install
// paths' port and address forgotten, every printer given the empty port.
void ForgetChosenPort(CInstallPaths& paths, CMyPrinter* printers);
// The port a page obtained: the install paths' port (known from now on)
// and every printer of the list.
void UseChosenPort(CInstallPaths& paths, CMyPrinter* printers, const std::string& port);

QLineEdit* EditOf(const CWizardPage& page, int id);
// The edit's text without blanks at either end; empty without an edit.
std::string EditText(const QLineEdit* edit);
// A typed address in its plain form ("010.0.0.5" → "10.0.0.5",
// machine::NormalIpv4Address); a text that is no address as it is, so the
// check that refuses it shows it as it was typed.
std::string PlainAddress(const std::string& typed);
