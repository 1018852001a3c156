// Requests of zavhost that live in their own files.
#pragma once
#include <string>
#include <vector>

bool odbcinfo(const std::vector<std::string>& args);
