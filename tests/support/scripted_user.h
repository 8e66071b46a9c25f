#pragma once

#include "common/user_port.h"

#include <QList>
#include <QQueue>
#include <QString>

#include <functional>
#include <optional>

// The user of a test: records every message box with its kind and text, answers confirmations and
// input boxes from queues (then with configurable defaults) and counts beeps. Boxes return at
// once; a test that needs something to happen while a box is up sets onMessage.
class ScriptedUser : public UserPort {
public:
    enum class Kind { Error, Info, Confirm, Input, Choice };

    struct Message {
        Kind kind = Kind::Error;
        QString text;    // the message, or the prompt of an input box
        QString caption; // input boxes only
        QString value;   // input boxes only: the text the box started with
        // Input boxes only: whether the box hides what is typed.
        InputKind inputKind = InputKind::Plain;
    };

    void error(const QString& text) override;
    void info(const QString& text) override;
    bool confirm(const QString& text) override;
    // Recorded with the answers joined by "|" as the caption.
    int choose(const QString& text, const QStringList& answers) override;
    std::optional<QString> input(const QString& caption, const QString& prompt, const QString& text,
                                 InputKind kind) override;
    void beep() override { ++beeps_; }

    // Answers for the next confirmations and input boxes, in order; nullopt cancels an input box.
    void answerConfirm(bool yes) { confirmAnswers_.enqueue(yes); }
    void answerInput(std::optional<QString> answer) { inputAnswers_.enqueue(std::move(answer)); }
    // The index of the answer chosen in the next choice boxes, in order; then the first one.
    void answerChoice(int index) { choiceAnswers_.enqueue(index); }
    // The answers once the queues are empty: Yes, and Cancel, unless set otherwise.
    void setDefaultConfirm(bool yes) { defaultConfirm_ = yes; }
    void setDefaultInput(std::optional<QString> answer) { defaultInput_ = std::move(answer); }

    const QList<Message>& messages() const { return messages_; }
    // The texts of the boxes of one kind, in order.
    QStringList texts(Kind kind) const;
    int count(Kind kind) const { return static_cast<int>(texts(kind).size()); }
    // The text of the one error box shown, or how many there were ("0 errors", "2 errors").
    QString onlyError() const;
    int beeps() const { return beeps_; }
    void clear();

    // Runs inside each box, after it has been recorded and before it is answered.
    std::function<void(const Message&)> onMessage;

private:
    void record(Message message);

    QList<Message> messages_;
    QQueue<bool> confirmAnswers_;
    QQueue<std::optional<QString>> inputAnswers_;
    QQueue<int> choiceAnswers_;
    bool defaultConfirm_ = true;
    std::optional<QString> defaultInput_;
    int beeps_ = 0;
};

const char* toString(ScriptedUser::Kind kind);
