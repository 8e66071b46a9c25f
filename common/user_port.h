#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <optional>

// What an input box asks for: Secret hides what is typed, as a password field does, so nobody
// looking at the screen reads it.
enum class InputKind { Plain, Secret };

// How the core speaks to the user. The application answers with message boxes; tests plug in a
// scripted user that records every text and answers from a queue.
class UserPort {
public:
    virtual ~UserPort() = default;
    // Modal error box with an OK button.
    virtual void error(const QString& text) = 0;
    // Modal information box with an OK button.
    virtual void info(const QString& text) = 0;
    // Yes/No confirmation box; true for Yes.
    virtual bool confirm(const QString& text) = 0;
    // A box whose buttons are `answers`, the first the default: the index of the one chosen; the
    // first when the box is closed without a choice.
    virtual int choose(const QString& text, const QStringList& answers) = 0;
    // One-line input box; nullopt when cancelled.
    virtual std::optional<QString> input(const QString& caption, const QString& prompt, const QString& text,
                                         InputKind kind = InputKind::Plain) = 0;
    // The platform's beep.
    virtual void beep() = 0;
    // Whether to trust a host certificate that did not verify, asked with `question`; `fingerprint`
    // is its SHA-256 digest ("AB:CD:..."), for a user that answers without reading the box.
    virtual bool trustCertificate(const QString& question, const QByteArray& fingerprint) {
        (void)fingerprint;
        return confirm(question);
    }
};

// A user who is not there to answer, for a program or a test without a person: every box is passed
// over and every question declined (No, the first answer, no input); only the errors are left to
// whoever derives from it.
class DecliningUserPort : public UserPort {
public:
    void info(const QString&) override {}
    bool confirm(const QString&) override { return false; }
    int choose(const QString&, const QStringList&) override { return 0; }
    std::optional<QString> input(const QString&, const QString&, const QString&, InputKind) override {
        return std::nullopt;
    }
    void beep() override {}
};
