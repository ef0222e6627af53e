// A private message of the wizard as a Qt event: the message number, its
// parameter and the text that travels with it. The event type is
// registered with Qt once; posting one is safe from any thread.
#pragma once

#include <QEvent>

#include <cstdint>
#include <string>

class CWizardEvent : public QEvent {
public:
    CWizardEvent(uint32_t message, uintptr_t param, std::string text)
        : QEvent(Type()), message_(message), param_(param), text_(std::move(text))
    {
    }

    static QEvent::Type Type()
    {
        static const QEvent::Type type = static_cast<QEvent::Type>(QEvent::registerEventType());
        return type;
    }

    uint32_t Message() const { return message_; }
    uintptr_t Param() const { return param_; }
    const std::string& Text() const { return text_; }

private:
    uint32_t message_;
    uintptr_t param_;
    std::string text_;
};

// Something that handles the wizard's messages on the GUI thread.
class CWizardMessageTarget {
public:
    virtual ~CWizardMessageTarget() = default;
    virtual void HandleMessage(uint32_t message, uintptr_t param, const std::string& text) = 0;
};
