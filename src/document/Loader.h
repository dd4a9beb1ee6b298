#pragma once

#include <QString>

namespace velmont {

class AppContext;
class ConfigDocument;

// Filling the configuration document from the catalogue, and the catalogue look-ups for the
// connected drive.

// Loads every parameter of one drive type into the document: limits, default, resolution,
// flags, caption, tool tip and list choices, with the default as each entry's text. Values
// are plain (not quoted). Failures propagate to the caller as a Failure; fields filled until
// then stay.
bool getParamData(AppContext& ctx, const QString& source, const QString& series, const QString& model,
                  const QString& revision);

// Empties and hides every field of the editor.
void ClearObjects(AppContext& ctx);
// Writes the not-used caption on every caption of the editor.
void Labels(AppContext& ctx);
// Fills the list of a slot with its choices from the catalogue.
void getExtraData(AppContext& ctx, const QString& series, const QString& model, const QString& revision,
                  int slot);

// True when the catalogue knows the connected drive; sets DetectedSeries, DetectedModel, DetectedRev.
bool GetDrive(AppContext& ctx);
// The display code of the connected drive's parameter at a register address, or "".
QString GetP(AppContext& ctx, int address);

// The caption of a slot that the loaded model does not use.
QString notUsedCaption(int slot);

} // namespace velmont
