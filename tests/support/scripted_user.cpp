#include "tests/support/scripted_user.h"

void ScriptedUser::record(Message message) {
    messages_.append(message);
    if (onMessage)
        onMessage(message);
}

void ScriptedUser::error(const QString& text) {
    record({Kind::Error, text, {}, {}});
}

void ScriptedUser::info(const QString& text) {
    record({Kind::Info, text, {}, {}});
}

bool ScriptedUser::confirm(const QString& text) {
    record({Kind::Confirm, text, {}, {}});
    return confirmAnswers_.isEmpty() ? defaultConfirm_ : confirmAnswers_.dequeue();
}

int ScriptedUser::choose(const QString& text, const QStringList& answers) {
    record({Kind::Choice, text, answers.join('|'), {}});
    return choiceAnswers_.isEmpty() ? 0 : choiceAnswers_.dequeue();
}

std::optional<QString> ScriptedUser::input(const QString& caption, const QString& prompt, const QString& text,
                                           InputKind kind) {
    record({Kind::Input, prompt, caption, text, kind});
    return inputAnswers_.isEmpty() ? defaultInput_ : inputAnswers_.dequeue();
}

QStringList ScriptedUser::texts(Kind kind) const {
    QStringList out;
    for (const Message& m : messages_)
        if (m.kind == kind)
            out.append(m.text);
    return out;
}

QString ScriptedUser::onlyError() const {
    const QStringList errors = texts(Kind::Error);
    return errors.size() == 1 ? errors.first() : QString("%1 errors").arg(errors.size());
}

void ScriptedUser::clear() {
    messages_.clear();
    confirmAnswers_.clear();
    inputAnswers_.clear();
    choiceAnswers_.clear();
    beeps_ = 0;
}

const char* toString(ScriptedUser::Kind kind) {
    switch (kind) {
    case ScriptedUser::Kind::Error:
        return "error";
    case ScriptedUser::Kind::Info:
        return "info";
    case ScriptedUser::Kind::Confirm:
        return "confirm";
    case ScriptedUser::Kind::Input:
        return "input";
    case ScriptedUser::Kind::Choice:
        return "choice";
    }
    return "?";
}
