#pragma once
// Whether a compositing manager runs, so windows with per-pixel alpha show the screen
// behind them (wayland always; X11 when the composite manager selection has an owner).
bool HasCompositor();
