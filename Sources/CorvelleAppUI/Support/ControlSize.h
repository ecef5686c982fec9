#pragma once

namespace corvelle {

// The platform's control sizes, for switches, spinners and standard push buttons.
enum class ControlSize { mini, small, regular, large };

} // namespace corvelle
