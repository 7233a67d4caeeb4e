#pragma once
// One lambda per alternative for std::visit: std::visit(Overloaded{[](const A&) {}, ...}, v).
namespace quorvane {

template <typename... F> struct Overloaded : F... { using F::operator()...; };
// Spelled out for compilers without deduction for aggregates (clang before 17, which the naming
// check runs on).
template <typename... F> Overloaded(F...) -> Overloaded<F...>;

} // namespace quorvane
