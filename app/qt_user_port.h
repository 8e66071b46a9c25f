#pragma once

#include "common/user_port.h"

#include <QPointer>
#include <QWidget>

// The user as the application meets them: modal message boxes over the main window.
class QtUserPort : public UserPort {
public:
    void setParent(QWidget* parent) { parent_ = parent; }
    void error(const QString& text) override;
    void info(const QString& text) override;
    bool confirm(const QString& text) override;
    int choose(const QString& text, const QStringList& answers) override;
    std::optional<QString> input(const QString& caption, const QString& prompt, const QString& text,
                                 InputKind kind = InputKind::Plain) override;
    void beep() override;

private:
    QPointer<QWidget> parent_;
};
