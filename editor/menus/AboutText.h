#pragma once

#include <string>

// The About panel's text: five paragraphs separated by blank lines, headings in
// capitals on a line of their own. With an empty contact address the rights
// paragraph ends with the invitation alone.
std::string buildAboutText(const std::string& contactAddress);
