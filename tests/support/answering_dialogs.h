#pragma once
// The launcher's message boxes in tests: every question is answered with one fixed choice and
// kept, with its buttons, icon and style, in the order asked.
#include "platform/dialogs.h"

#include <string>
#include <vector>

namespace quorvane::test {

struct AskedQuestion {
    std::string text;
    std::string caption;
    DialogButtons buttons = DialogButtons::kOk;
    DialogIcon icon = DialogIcon::kNone;
    DialogStyle style;
};

class AnsweringDialogs : public Dialogs {
public:
    explicit AnsweringDialogs(DialogResult answer = DialogResult::kOk) : answer(answer) {}

    DialogResult answer;
    std::vector<AskedQuestion> asked;

    DialogResult Ask(const std::string& text, const std::string& caption, DialogButtons buttons,
                     DialogIcon icon) override {
        return AskStyled(text, caption, buttons, icon, DialogStyle{});
    }
    DialogResult AskStyled(const std::string& text, const std::string& caption, DialogButtons buttons,
                           DialogIcon icon, const DialogStyle& style) override {
        asked.push_back({text, caption, buttons, icon, style});
        return answer;
    }
    // The texts asked, in order.
    std::vector<std::string> Texts() const {
        std::vector<std::string> texts;
        for (const AskedQuestion& q : asked)
            texts.push_back(q.text);
        return texts;
    }
};

} // namespace quorvane::test
