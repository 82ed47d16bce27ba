// The program's DOS environment (BLASTER and friends).
#pragma once
#include <string>
#include <string_view>

namespace pc {

void SetEnv(std::string_view name, std::string_view value);
void ClearEnv();
// The value, or "" when the variable is not set (Turbo Pascal's GetEnv).
std::string GetEnv(std::string_view name);

}  // namespace pc
