#pragma once
// One lambda per alternative for std::visit: std::visit(Overloaded{[](const A&) {}, ...}, v).
namespace quorvane {

template <typename... F> struct Overloaded : F... { using F::operator()...; };

} // namespace quorvane
