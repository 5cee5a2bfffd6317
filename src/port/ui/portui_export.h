/*
 * Exports a symbol while PORTUI_BUILDING is defined; otherwise expands to nothing.
 */
#pragma once
#if defined(PORTUI_BUILDING)
#define PORTUI_EXPORT __attribute__((visibility("default")))
#else
#define PORTUI_EXPORT
#endif
