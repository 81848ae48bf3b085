// The converter finder: the user names a source and a target file extension, and the maker's
// page listing converters for that pair opens in the browser.
#pragma once

#include <QString>

class QDialog;
class QWidget;

namespace tessaro {

// How many characters of a typed extension count.
inline constexpr int kExtensionTermLength = 12;

// The search term for a typed extension: lower case, cut to its first 12 characters, then
// stripped of everything that is not an ASCII digit or letter. The cut comes first, so removed
// characters count towards the 12 ("a.b.c.d.e.f.g.h" gives "abcdef"). Characters are Unicode
// code points.
QString CleanExtensionTerm(const QString& typed);

// Opens the finder over `mainWindow` and returns at once. The finder is modal for its owner,
// centred over it, with the keyboard focus in the "from" field. Search (or Return) with two
// usable terms opens site + "/find/from-to/" and closes the finder; with an empty term it warns
// and stays open with the fields as typed. Escape and the close box close it without a search.
// The finder deletes itself when closed; the returned pointer may be used until then.
QDialog* OpenConverterFinder(QWidget* mainWindow);

}  // namespace tessaro
