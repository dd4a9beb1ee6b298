#pragma once

namespace velmont {

class AppContext;

// Committing the editor's fields: what happens when the user leaves a text entry or a list.

// Remembers the text a field held when it received the focus.
void txtP_GotFocus(AppContext& ctx, int slot);
// Numeric check, dependency rules, decimals and rounding, limits, caption colour.
void txtP_LostFocus(AppContext& ctx, int slot);
// Copies the chosen line (or its position) into the entry, colours the caption, runs the rules.
void cmbP_LostFocus(AppContext& ctx, int slot);

// Resets a non-numeric entry to the catalogue default.
void WrongDataType(AppContext& ctx, int slot);
// Limit check, caption colour and the last accepted value of a numeric entry.
void Validate(AppContext& ctx, float value, int slot);

} // namespace velmont
