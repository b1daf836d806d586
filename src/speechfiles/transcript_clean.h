// Text operations on Japanese transcriptions (Shift_JIS bytes):
//
//   NormalizeTranscriptTags(text);            // canonical tags, ASCII brackets
//   int morae, colons, carets;
//   std::string clean;
//   CleanTranscriptText(text, morae, colons, carets, clean, 1);   // lexical text
//
// The tag vocabulary is in transcript_tags.h.
#pragma once

#include <string>

namespace kelvora {

// Rewrites `text` in place into its canonical form, in three passes:
// 1. full-width "＜＞（）｜／・" become "<>()|//" and tabs and line ends go;
// 2. hiragana and verb tags become their canonical kanji tags ("<わらい>" -> "<笑>"),
//    "(？)" becomes "()<？>", a ")" not followed by a tag gets "<？>", "{" becomes "("
//    and "}" becomes ")<小>";
// 3. angle brackets that do not enclose a canonical tag become parentheses, a '|'
//    stretch closed by '>' is closed by ')' instead, and a full-width "ｓ" becomes
//    the tag "<ｓ>".
// The text may grow; the result is cut at kTranscriptTextLimit bytes on a
// character boundary so that it always fits a transcription cell.
void NormalizeTranscriptTags(std::string& text);

// Writes the lexical text of `text` into `clean`: tags, brackets, bar stretches
// ("|...>" or "|...)"), colons and carets are left out; punctuation and spaces
// are kept only when `mode` is 1. Counts the morae (every copied character except
// small kana and punctuation; "ー" counts), the colon marks (':', "：" and "ー")
// and the caret marks ('^', "＾"). Tabs and line ends are first removed from
// `text` itself. When the text held only tags and `mode` is 1 or more, `clean` is
// one full-width space, so that the cell is not empty.
void CleanTranscriptText(std::string& text, int& moraCount, int& colonCount, int& caretCount,
                         std::string& clean, int mode);

}  // namespace kelvora
