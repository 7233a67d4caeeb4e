#pragma once
// JavaScript texts the browser control runs in the page. Every value taken from outside is
// embedded as a quoted string literal, never as code.
#include <string>

namespace quorvane {

// A JavaScript string literal (double quotes) holding `text` (UTF-8).
std::string JsStringLiteral(const std::string& text);

// Evaluates to the outer HTML of the document's topmost element, or null without a document.
std::string DocumentSourceScript();

// Evaluates to the value (as text) of the first element, in document order, whose id or
// name attribute equals `idOrName`; "" when that element has no value; null when none exists.
std::string FormFieldScript(const std::string& idOrName);

// Adds `css` to the document as a constructed style sheet, outside the DOM, so the page
// source stays as the server sent it.
std::string StyleSheetInjectionScript(const std::string& css);

// Run in every frame below the top: once the frame's document is complete, writes
// `marker` followed by the frame's address to the console.
std::string FrameCompleteReportScript(const std::string& marker);

// Run in the top-level document before its own scripts. Writes to the console `marker`
// followed by a JSON array: ["document", address] once the document is created, and
// ["navigate", address, destination] for every navigation that the document itself (or a
// document of its origin) starts. The engine raises the navigate event only for those: a
// navigation that another origin's frame starts reaches the document without one.
std::string NavigationReportScript(const std::string& marker);

} // namespace quorvane
