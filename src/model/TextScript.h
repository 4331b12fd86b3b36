#pragma once

// How a script's words are told apart, one character at a time.
namespace TextScript {

// Writing in which every character is a word of its own, timed and highlighted alone: Chinese, Japanese
// kana and kanji, Korean, Bopomofo, Yi, and the full-width forms and CJK punctuation that sit among them.
bool isCharacterWord(char32_t c);

// Writing with no spaces between its words: the character scripts above, and Thai, Lao, Khmer and Myanmar,
// whose words run on for several characters without a space. Neighbouring words of these get no space.
bool isUnspaced(char32_t c);

} // namespace TextScript
