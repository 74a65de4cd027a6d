// The table of texts (messages.h). Texts are bytes of Windows-1252, as
// every text inside the system; the described ones keep their accents.
#include "rtl/messages.h"

#include <cstdlib>
#include <string>

#include "platform/file.h"

namespace xrt {
namespace {

// Holds texts as pairs, described and English, and answers each lookup with the half that the
// current language selects. The tables are constant, so `language` is the only state that changes
// here: it is set directly, by name or from the environment, and Pick reads it at the moment of
// the lookup. A change therefore affects later lookups, while pointers already handed out still
// name the text of the old language. A lookup that finds nothing gives an empty string or, for a
// generic code, the internal-error text, never null.
MessageLanguage language = MessageLanguage::Described;

// Both members point at string literals, so a text handed out lives as long as the program and
// callers must not free it.
struct Pair {
  const char* described;
  const char* english;
};
const char* Pick(const Pair& p) { return language == MessageLanguage::English ? p.english : p.described; }

struct CodeText {
  uint16_t code;
  Pair text;
};
// GenCodeText searches this from the top by code, not by position. Gaps such as 9, 10 and 19 need
// no rows and the order is free, but with a duplicated code only the first row would be found.
constexpr CodeText kGenCodes[] = {
    {1, {"Error de argumento", "Argument error"}},
    {2, {"Error de rango", "Bound error"}},
    {3, {"Desbordamiento en cadena de caracteres", "String overflow"}},
    {4, {"Desbordamiento num\xE9rico", "Numeric overflow"}},
    {5, {"Divisi\xF3n por cero", "Zero divisor"}},
    {6, {"Error num\xE9rico", "Numeric error"}},
    {7, {"Error de sintaxis", "Syntax error"}},
    {8, {"Operaci\xF3n demasiado compleja", "Operation too complex"}},
    {11, {"Poca memoria", "Memory low"}},
    {12, {"Funci\xF3n no definida", "Undefined function"}},
    {13, {"No existe el m\xE9todo", "No exported method"}},
    {14, {"No existe la variable", "Variable does not exist"}},
    {15, {"No existe el alias", "Alias does not exist"}},
    {16, {"No existe la variable de instancia", "No exported variable"}},
    {17, {"Alias con caracteres no v\xE1lidos", "Illegal characters in alias"}},
    {18, {"Alias actualmente en uso", "Alias already in use"}},
    {20, {"Error de creaci\xF3n", "Create error"}},
    {21, {"Error de apertura", "Open error"}},
    {22, {"Error de cierre", "Close error"}},
    {23, {"Error de lectura", "Read error"}},
    {24, {"Error de escritura", "Write error"}},
    {25, {"Error de impresi\xF3n", "Print error"}},
    {30, {"Operaci\xF3n no soportada", "Operation not supported"}},
    {31, {"L\xEDmite excedido", "Limit exceeded"}},
    {32, {"Se detect\xF3 corrupci\xF3n", "Corruption detected"}},
    {33, {"Error de tipo de datos", "Data type error"}},
    {34, {"Error de anchura de datos", "Data width error"}},
    {35, {"Area de trabajo no usada", "Workarea not in use"}},
    {36, {"Area de trabajo no indexada", "Workarea not indexed"}},
    {37, {"Se requiere uso exclusivo", "Exclusive required"}},
    {38, {"Se requiere bloqueo", "Lock required"}},
    {39, {"Escritura no autorizada", "Write not allowed"}},
    {40, {"Fallo en el bloqueo de adici\xF3n", "Append lock failed"}},
    {41, {"Fallo en bloqueo", "Lock failure"}},
    {667, {"Fallo en la pila de evaluaci\xF3n", "Eval stack fault"}},
    {668, {"Fallo en la pila de evaluaci\xF3n", "Eval stack fault"}},
    {669, {"Fallo en la pila de evaluaci\xF3n", "Eval stack fault"}},
    {9997, {"Fallo en la recuperaci\xF3n de un error", "Error recovery failure"}},
    {9998, {"Error no recuperable", "Unrecoverable error"}},
};
// Kept apart from kGenCodes because it answers for whichever codes that table lacks.
constexpr Pair kInternal = {"Error interno", "Internal error"};

// Sunday sits at index 0, one below the number callers pass. A literal is split where a hex escape
// is followed by a letter that is also a hex digit: unsplit, "\xE1bado" would take b, a and d into
// the escape, while the two joined pieces give the byte E1 and then "bado".
constexpr Pair kDays[] = {
    {"Domingo", "Sunday"},  {"Lunes", "Monday"},  {"Martes", "Tuesday"},     {"Mi\xE9rcoles", "Wednesday"},
    {"Jueves", "Thursday"}, {"Viernes", "Friday"}, {"S\xE1" "bado", "Saturday"},
};
constexpr Pair kMonths[] = {
    {"Enero", "January"},      {"Febrero", "February"}, {"Marzo", "March"},       {"Abril", "April"},
    {"Mayo", "May"},           {"Junio", "June"},       {"Julio", "July"},        {"Agosto", "August"},
    {"Septiembre", "September"}, {"Octubre", "October"}, {"Noviembre", "November"}, {"Diciembre", "December"},
};

// Indexed by Msg.
constexpr Pair kMessages[] = {
    {"cabecera de variable truncada", "a truncated variable header"},
    {"nombre de variable no v\xE1lido", "a bad variable name"},
    {"tipo de variable desconocido", "an unknown variable type"},
    {"cadena de longitud 0", "a string of length 0"},
    {"valor m\xE1s all\xE1 del final del fichero", "a value past the end of the file"},
    {"n\xFAmero no finito", "a number that is not finite"},
    {"n\xFAmero con demasiados decimales", "a number with too many decimals"},
    {"fecha que no es un n\xFAmero de d\xED" "a", "a date that is no day number"},
    {"fichero demasiado grande", "the file is too large"},
    {"cadena demasiado larga para un fichero de memoria", "a string too long for a memory file"},
    {" en la posici\xF3n ", " at offset "},
    {"l\xEDnea m\xE1s larga que el registro", "a line longer than the record"},
    {"comillas sin cerrar", "a quote that is not closed"},
    {"car\xE1" "cter sin equivalente en la p\xE1gina de c\xF3" "digos", "a character with no equivalent in the code page"},
    {"Car\xE1" "cter", "Character"},
    {"Num\xE9rico", "Numeric"},
    {"Fecha", "Date"},
    {"L\xF3gico", "Logical"},
    {"Memo", "Memo"},
    {"Estructura de la base de datos: ", "Structure for database: "},
    {"N\xFAmero de registros    : ", "Number of data records: "},
    {"Fecha de actualizaci\xF3n  : ", "Date of last update   : "},
    {"Campo  Nombre      Tipo       Ancho    Dec", "Field  Field Name  Type       Width    Dec"},
    {"** Total **", "** Total **"},
    {"Ruta de b\xFAsqueda: ", "Search path: "},
    {"Carpeta por omisi\xF3n: ", "Default folder: "},
    {"Variable    \xC1mbito  Tipo Valor", "Variable    Scope    Type Value"},
    {"p\xFA" "blica", "public"},
    {"privada", "private"},
    {" en ", " in "},
    {"- Llamado desde ", "- Called from "},
};
// Catches a text added or dropped without its Msg name, but not two texts in the wrong order: rows
// must follow the enum exactly, since MessageText indexes by its value.
static_assert(sizeof kMessages / sizeof kMessages[0] == static_cast<size_t>(Msg::Count));

// Works on a copy and moves only a-z, by the 32 that separates the cases in ASCII. Accented bytes
// pass unchanged and the locale plays no part.
std::string UpperAscii(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 32 : c);
  return out;
}

}  // namespace

MessageLanguage CurrentMessageLanguage() { return language; }
void SetMessageLanguage(MessageLanguage l) { language = l; }

// The whole name must match once upper-cased: "en" becomes "EN" and selects English, while "EN "
// with a trailing blank is refused.
bool SelectMessageLanguage(std::string_view name) {
  const std::string n = UpperAscii(name);
  if (n == "EN" || n == "ENGLISH") {
    language = MessageLanguage::English;
    return true;
  }
  if (n.empty() || n == "ES" || n == "DEFAULT") {
    language = MessageLanguage::Described;
    return true;
  }
  return false;
}

void MessageLanguageFromEnvironment() {
  const std::string value = platform::EnvironmentValue("XRT_LANG");
  // The test for empty matters because SelectMessageLanguage takes "" as a request for the
  // described texts; without it, an empty value would undo a language chosen earlier. The cast
  // drops the result on purpose, as an unknown name leaves the language alone.
  if (!value.empty()) (void)SelectMessageLanguage(value);
}

const char* GenCodeText(uint16_t genCode) {
  for (const CodeText& c : kGenCodes)
    if (c.code == genCode) return Pick(c.text);
  // Reached when no row matched, for example with code 0 or 9.
  return Pick(kInternal);
}

// The range is tested before the subtraction is used as an index: 1 reads kDays[0], 7 reads
// kDays[6], and 0 or 8 touches no row.
const char* DayText(int index) { return index >= 1 && index <= 7 ? Pick(kDays[index - 1]) : ""; }
const char* MonthText(int index) { return index >= 1 && index <= 12 ? Pick(kMonths[index - 1]) : ""; }

const char* MessageText(Msg id) {
  const auto i = static_cast<size_t>(id);
  // One upper bound is enough because the enum's underlying type is unsigned. Count itself is
  // refused too, being the number of texts and not a text.
  return i < static_cast<size_t>(Msg::Count) ? Pick(kMessages[i]) : "";
}

}  // namespace xrt
