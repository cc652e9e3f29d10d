#pragma once

// The version and build stamp this program reports, the same the processor gives.
inline constexpr const char* thisVersion = "1.2.150";
inline constexpr const char* thisBuildStamp = "825dced 2026-11-20 17:21";
