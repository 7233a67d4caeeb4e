#pragma once
// The launcher's one formatting rule: "%s" takes the next text argument, "%d" the next
// argument (given as text, already in decimal), "%%" is a literal percent sign. Arguments
// are inserted as data: a "%" inside an argument is never read as a directive. Missing
// arguments become empty; any other "%" sequence is kept as it stands.
#include <initializer_list>
#include <string>
#include <string_view>

namespace quorvane {

std::string FormatText(std::string_view tmpl, std::initializer_list<std::string_view> args);

// Replaces every occurrence of `from` in `text`, ignoring ASCII letter case.
std::string ReplaceAllNoCase(std::string text, std::string_view from, std::string_view to);

} // namespace quorvane
