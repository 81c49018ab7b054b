#include <utility>
#include <vector>

#include "gantry/context.h"

namespace gantry {
namespace {

// Patterns and labels are compared code point by code point, so "?" takes one character, not one
// byte. A byte that is not valid UTF-8 stands for itself, mapped into the surrogate range where no
// real character lies.
std::u32string code_points(std::string_view text) {
    std::u32string out;
    for (std::size_t i = 0; i < text.size();) {
        const auto lead = static_cast<unsigned char>(text[i]);
        const int extra = lead < 0x80    ? 0
                          : lead >= 0xf8 ? -1
                          : lead >= 0xf0 ? 3
                          : lead >= 0xe0 ? 2
                          : lead >= 0xc0 ? 1
                                         : -1;
        char32_t c = extra > 0 ? lead & (0x3f >> extra) : lead;
        bool valid = extra >= 0 && i + extra < text.size();
        for (int k = 1; valid && k <= extra; ++k) {
            const auto cont = static_cast<unsigned char>(text[i + k]);
            valid = (cont & 0xc0) == 0x80;
            c = (c << 6) | (cont & 0x3f);
        }
        out += valid ? c : char32_t(0xdc00 + lead);
        i += valid ? extra + 1 : 1;
    }
    return out;
}

struct Token {
    enum Kind { Literal, Any, Star, Class } kind = Literal;
    char32_t ch = 0;
    bool negated = false;
    std::vector<std::pair<char32_t, char32_t>> ranges;

    bool matches(char32_t c) const {
        if (kind == Any) return true;
        if (kind == Literal) return c == ch;
        bool inside = false;
        for (const auto& [low, high] : ranges) inside = inside || (c >= low && c <= high);
        return inside != negated;
    }
};

class Tokenizer {
  public:
    explicit Tokenizer(std::u32string text) : text_(std::move(text)) {}

    base::Result<std::vector<Token>> run() {
        std::vector<Token> tokens;
        while (at_ < text_.size()) {
            auto token = next();
            if (!token) return tl::unexpected(token.error());
            // Runs of "*" match the same as one, and keeping one keeps matching linear.
            if (token->kind == Token::Star && !tokens.empty() && tokens.back().kind == Token::Star) continue;
            tokens.push_back(std::move(*token));
        }
        return tokens;
    }

  private:
    base::Result<Token> next() {
        const char32_t c = text_[at_++];
        if (c == U'*') return Token{Token::Star};
        if (c == U'?') return Token{Token::Any};
        if (c == U'[') return bracket();
        auto literal = escaped(c);
        if (!literal) return tl::unexpected(literal.error());
        return Token{Token::Literal, *literal};
    }

    // A backslash takes the next character literally.
    base::Result<char32_t> escaped(char32_t c) {
        if (c != U'\\') return c;
        if (at_ == text_.size()) return base::fail("pattern ends with a lone \"\\\"");
        return text_[at_++];
    }

    // "[abc]", "[a-z]", "[!abc]"; a "]" right after the opening (or after "!") is a member, and so
    // is a "-" at either end.
    base::Result<Token> bracket() {
        Token token{Token::Class};
        if (at_ < text_.size() && text_[at_] == U'!') {
            token.negated = true;
            ++at_;
        }
        for (bool first = true; at_ < text_.size(); first = false) {
            char32_t c = text_[at_++];
            if (c == U']' && !first) return token;
            auto low = escaped(c);
            if (!low) return tl::unexpected(low.error());
            auto high = *low;
            if (at_ + 1 < text_.size() && text_[at_] == U'-' && text_[at_ + 1] != U']') {
                at_ += 1;
                auto end = escaped(text_[at_++]);
                if (!end) return tl::unexpected(end.error());
                if (*end < *low) return base::fail("range out of order in \"[...]\"");
                high = *end;
            }
            token.ranges.emplace_back(*low, high);
        }
        return base::fail("unclosed \"[\"");
    }

    std::u32string text_;
    std::size_t at_ = 0;
};

base::Result<std::vector<Token>> tokenize(std::string_view pattern) {
    return Tokenizer(code_points(pattern)).run();
}

// Greedy match that returns to the last "*" on a mismatch: O(pattern × label) at worst.
bool match_tokens(const std::vector<Token>& tokens, const std::u32string& label) {
    constexpr auto none = static_cast<std::size_t>(-1);
    std::size_t t = 0, s = 0, star = none, resume = 0;
    while (s < label.size()) {
        if (t < tokens.size() && tokens[t].kind == Token::Star) {
            star = t++;
            resume = s;
        } else if (t < tokens.size() && tokens[t].matches(label[s])) {
            ++t;
            ++s;
        } else if (star != none) {
            t = star + 1;
            s = ++resume;
        } else {
            return false;
        }
    }
    while (t < tokens.size() && tokens[t].kind == Token::Star) ++t;
    return t == tokens.size();
}

}  // namespace

base::Result<GlobPattern> GlobPattern::compile(std::string pattern) {
    if (auto tokens = tokenize(pattern); !tokens)
        return base::fail("invalid window pattern \"" + pattern + "\": " + tokens.error().message);
    return GlobPattern(std::move(pattern));
}

bool GlobPattern::matches(std::string_view label) const {
    // The pattern compiled once already, so tokenizing it again cannot fail.
    const auto tokens = tokenize(pattern_);
    return tokens && match_tokens(*tokens, code_points(label));
}

}  // namespace gantry
