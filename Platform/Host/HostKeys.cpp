#include "Platform/Host/HostKeys.h"

#include <SDL2/SDL_keycode.h>

namespace Host
{
namespace
{
struct KeyPair
{
    int sdlKey;
    int keyCode;
};

// Keys whose SDL symbol is not their character. SDL's GUI keys are the
// command keys of other keyboards, which the engine names "cmd".
const KeyPair kNamedKeys[] = {
    {SDLK_CLEAR, 12},         {SDLK_PAUSE, 19},        {SDLK_DELETE, 127},     {SDLK_KP_0, 256},
    {SDLK_KP_1, 257},         {SDLK_KP_2, 258},        {SDLK_KP_3, 259},       {SDLK_KP_4, 260},
    {SDLK_KP_5, 261},         {SDLK_KP_6, 262},        {SDLK_KP_7, 263},       {SDLK_KP_8, 264},
    {SDLK_KP_9, 265},         {SDLK_KP_PERIOD, 266},   {SDLK_KP_DIVIDE, 267},  {SDLK_KP_MULTIPLY, 268},
    {SDLK_KP_MINUS, 269},     {SDLK_KP_PLUS, 270},     {SDLK_KP_ENTER, 271},   {SDLK_KP_EQUALS, 272},
    {SDLK_UP, 273},           {SDLK_DOWN, 274},        {SDLK_RIGHT, 275},      {SDLK_LEFT, 276},
    {SDLK_INSERT, 277},       {SDLK_HOME, 278},        {SDLK_END, 279},        {SDLK_PAGEUP, 280},
    {SDLK_PAGEDOWN, 281},     {SDLK_F1, 282},          {SDLK_F2, 283},         {SDLK_F3, 284},
    {SDLK_F4, 285},           {SDLK_F5, 286},          {SDLK_F6, 287},         {SDLK_F7, 288},
    {SDLK_F8, 289},           {SDLK_F9, 290},          {SDLK_F10, 291},        {SDLK_F11, 292},
    {SDLK_F12, 293},          {SDLK_F13, 294},         {SDLK_F14, 295},        {SDLK_F15, 296},
    {SDLK_NUMLOCKCLEAR, 300}, {SDLK_CAPSLOCK, 301},    {SDLK_SCROLLLOCK, 302}, {SDLK_RSHIFT, 303},
    {SDLK_LSHIFT, 304},       {SDLK_RCTRL, 305},       {SDLK_LCTRL, 306},      {SDLK_RALT, 307},
    {SDLK_LALT, 308},         {SDLK_RGUI, 309},        {SDLK_LGUI, 310},       {SDLK_MODE, 313},
    {SDLK_HELP, 315},         {SDLK_PRINTSCREEN, 316}, {SDLK_SYSREQ, 317},     {SDLK_MENU, 319},
    {SDLK_APPLICATION, 319},  {SDLK_POWER, 320},       {SDLK_UNDO, 322},
};
}  // namespace

int KeyCodeFromSDLKey(int sdlKey)
{
    // Keys that type a character have it as their symbol, letters in lower
    // case; the engine numbers them the same way, but has no codes for "%",
    // the capital letters or "{", "|", "}" and "~".
    if (sdlKey == SDLK_BACKSPACE || sdlKey == SDLK_TAB || sdlKey == SDLK_RETURN || sdlKey == SDLK_ESCAPE)
        return sdlKey;
    if (sdlKey >= SDLK_SPACE && sdlKey <= SDLK_z)
        return sdlKey == SDLK_PERCENT || (sdlKey >= 'A' && sdlKey <= 'Z') ? 0 : sdlKey;
    for (const KeyPair& pair : kNamedKeys)
        if (pair.sdlKey == sdlKey)
            return pair.keyCode;
    return 0;
}
}  // namespace Host
