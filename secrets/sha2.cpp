#include "sha2.h"

#include <algorithm>
#include <bit>

namespace quillmark::secrets {
namespace {

// The first bits of the fractional parts of the cube roots of the first
// primes (the round constants) and of the square roots of the first eight
// (the initial state), as FIPS 180-4 defines them.
constexpr std::array<std::uint32_t, 64> kRound256 = {
    0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4, 0xab1c5ed5,
    0xd807aa98, 0x12835b01, 0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe, 0x9bdc06a7, 0xc19bf174,
    0xe49b69c1, 0xefbe4786, 0x0fc19dc6, 0x240ca1cc, 0x2de92c6f, 0x4a7484aa, 0x5cb0a9dc, 0x76f988da,
    0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7, 0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967,
    0x27b70a85, 0x2e1b2138, 0x4d2c6dfc, 0x53380d13, 0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85,
    0xa2bfe8a1, 0xa81a664b, 0xc24b8b70, 0xc76c51a3, 0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070,
    0x19a4c116, 0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a, 0x5b9cca4f, 0x682e6ff3,
    0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7, 0xc67178f2};
constexpr std::array<std::uint32_t, 8> kStart256 = {0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a,
                                                    0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19};

constexpr std::array<std::uint64_t, 80> kRound512 = {
    0x428a2f98d728ae22, 0x7137449123ef65cd, 0xb5c0fbcfec4d3b2f, 0xe9b5dba58189dbbc,
    0x3956c25bf348b538, 0x59f111f1b605d019, 0x923f82a4af194f9b, 0xab1c5ed5da6d8118,
    0xd807aa98a3030242, 0x12835b0145706fbe, 0x243185be4ee4b28c, 0x550c7dc3d5ffb4e2,
    0x72be5d74f27b896f, 0x80deb1fe3b1696b1, 0x9bdc06a725c71235, 0xc19bf174cf692694,
    0xe49b69c19ef14ad2, 0xefbe4786384f25e3, 0x0fc19dc68b8cd5b5, 0x240ca1cc77ac9c65,
    0x2de92c6f592b0275, 0x4a7484aa6ea6e483, 0x5cb0a9dcbd41fbd4, 0x76f988da831153b5,
    0x983e5152ee66dfab, 0xa831c66d2db43210, 0xb00327c898fb213f, 0xbf597fc7beef0ee4,
    0xc6e00bf33da88fc2, 0xd5a79147930aa725, 0x06ca6351e003826f, 0x142929670a0e6e70,
    0x27b70a8546d22ffc, 0x2e1b21385c26c926, 0x4d2c6dfc5ac42aed, 0x53380d139d95b3df,
    0x650a73548baf63de, 0x766a0abb3c77b2a8, 0x81c2c92e47edaee6, 0x92722c851482353b,
    0xa2bfe8a14cf10364, 0xa81a664bbc423001, 0xc24b8b70d0f89791, 0xc76c51a30654be30,
    0xd192e819d6ef5218, 0xd69906245565a910, 0xf40e35855771202a, 0x106aa07032bbd1b8,
    0x19a4c116b8d2d0c8, 0x1e376c085141ab53, 0x2748774cdf8eeb99, 0x34b0bcb5e19b48a8,
    0x391c0cb3c5c95a63, 0x4ed8aa4ae3418acb, 0x5b9cca4f7763e373, 0x682e6ff3d6b2b8a3,
    0x748f82ee5defb2fc, 0x78a5636f43172f60, 0x84c87814a1f0ab72, 0x8cc702081a6439ec,
    0x90befffa23631e28, 0xa4506cebde82bde9, 0xbef9a3f7b2c67915, 0xc67178f2e372532b,
    0xca273eceea26619c, 0xd186b8c721c0c207, 0xeada7dd6cde0eb1e, 0xf57d4f7fee6ed178,
    0x06f067aa72176fba, 0x0a637dc5a2c898a6, 0x113f9804bef90dae, 0x1b710b35131c471b,
    0x28db77f523047d84, 0x32caab7b40c72493, 0x3c9ebe0a15c9bebc, 0x431d67c49c100d4c,
    0x4cc5d4becb3e42b6, 0x597f299cfc657e2a, 0x5fcb6fab3ad6faec, 0x6c44198c4a475817};
constexpr std::array<std::uint64_t, 8> kStart512 = {
    0x6a09e667f3bcc908, 0xbb67ae8584caa73b, 0x3c6ef372fe94f82b, 0xa54ff53a5f1d36f1,
    0x510e527fade682d1, 0x9b05688c2b3e6c1f, 0x1f83d9abfb41bd6b, 0x5be0cd19137e2179};

// The rotation and shift amounts of the two word sizes' functions.
template <class Word>
struct Shape;
template <>
struct Shape<std::uint32_t> {
  static constexpr int kBig0[3] = {2, 13, 22}, kBig1[3] = {6, 11, 25};
  static constexpr int kSmall0[3] = {7, 18, 3}, kSmall1[3] = {17, 19, 10};
  static constexpr const auto& kRound = kRound256;
  static constexpr const auto& kStart = kStart256;
};
template <>
struct Shape<std::uint64_t> {
  static constexpr int kBig0[3] = {28, 34, 39}, kBig1[3] = {14, 18, 41};
  static constexpr int kSmall0[3] = {1, 8, 7}, kSmall1[3] = {19, 61, 6};
  static constexpr const auto& kRound = kRound512;
  static constexpr const auto& kStart = kStart512;
};

template <class Word>
Word Big(Word x, const int (&r)[3]) {
  return std::rotr(x, r[0]) ^ std::rotr(x, r[1]) ^ std::rotr(x, r[2]);
}
template <class Word>
Word Small(Word x, const int (&r)[3]) {
  return std::rotr(x, r[0]) ^ std::rotr(x, r[1]) ^ (x >> r[2]);
}

template <class Word>
Word LoadBigEndian(const std::uint8_t* bytes) {
  Word word = 0;
  for (std::size_t i = 0; i < sizeof(Word); ++i)
    word = static_cast<Word>(word << 8 | bytes[i]);
  return word;
}

}  // namespace

template <class Word, std::size_t Rounds, std::size_t DigestBytes>
Sha2<Word, Rounds, DigestBytes>::Sha2() : m_state(Shape<Word>::kStart) {}

template <class Word, std::size_t Rounds, std::size_t DigestBytes>
void Sha2<Word, Rounds, DigestBytes>::Compress(const std::uint8_t* block) {
  using S = Shape<Word>;
  std::array<Word, Rounds> w;
  for (std::size_t i = 0; i < 16; ++i)
    w[i] = LoadBigEndian<Word>(block + i * sizeof(Word));
  for (std::size_t i = 16; i < Rounds; ++i)
    w[i] = Small(w[i - 2], S::kSmall1) + w[i - 7] + Small(w[i - 15], S::kSmall0) + w[i - 16];
  auto [a, b, c, d, e, f, g, h] = m_state;
  for (std::size_t i = 0; i < Rounds; ++i) {
    const Word choose = (e & f) ^ (~e & g);
    const Word majority = (a & b) ^ (a & c) ^ (b & c);
    const Word t1 = h + Big(e, S::kBig1) + choose + S::kRound[i] + w[i];
    const Word t2 = Big(a, S::kBig0) + majority;
    h = g;
    g = f;
    f = e;
    e = d + t1;
    d = c;
    c = b;
    b = a;
    a = t1 + t2;
  }
  const std::array<Word, 8> rounds = {a, b, c, d, e, f, g, h};
  for (std::size_t i = 0; i < 8; ++i)
    m_state[i] += rounds[i];
}

template <class Word, std::size_t Rounds, std::size_t DigestBytes>
void Sha2<Word, Rounds, DigestBytes>::Add(std::span<const std::uint8_t> bytes) {
  m_total += bytes.size();
  std::size_t at = 0;
  while (at < bytes.size()) {
    if (m_used == 0 && bytes.size() - at >= kBlockBytes) {
      Compress(bytes.data() + at);
      at += kBlockBytes;
      continue;
    }
    const std::size_t take = std::min(kBlockBytes - m_used, bytes.size() - at);
    std::copy_n(bytes.data() + at, take, m_block.data() + m_used);
    m_used += take;
    at += take;
    if (m_used == kBlockBytes) {
      Compress(m_block.data());
      m_used = 0;
    }
  }
}

template <class Word, std::size_t Rounds, std::size_t DigestBytes>
auto Sha2<Word, Rounds, DigestBytes>::Finish() -> Digest {
  const std::uint64_t bits = m_total * 8;
  // A one bit, zeros, and the length in the block's last 2 words' bytes
  // (SHA-512's 128-bit length has zeros in its upper half here).
  const std::size_t lengthBytes = 2 * sizeof(Word);
  std::array<std::uint8_t, 2 * kBlockBytes> tail{};
  tail[0] = 0x80;
  const std::size_t pad =
      (m_used + 1 + lengthBytes <= kBlockBytes ? kBlockBytes : 2 * kBlockBytes) - m_used -
      lengthBytes;
  for (std::size_t i = 0; i < 8; ++i)
    tail[pad + lengthBytes - 1 - i] = static_cast<std::uint8_t>(bits >> (8 * i));
  Add(std::span<const std::uint8_t>(tail.data(), pad + lengthBytes));
  Digest digest;
  for (std::size_t i = 0; i < DigestBytes; ++i)
    digest[i] = static_cast<std::uint8_t>(m_state[i / sizeof(Word)] >>
                                          (8 * (sizeof(Word) - 1 - i % sizeof(Word))));
  return digest;
}

template class Sha2<std::uint32_t, 64, 32>;
template class Sha2<std::uint64_t, 80, 64>;

std::string Hex(std::span<const std::uint8_t> bytes) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string text;
  text.reserve(bytes.size() * 2);
  for (const std::uint8_t byte : bytes) {
    text += kDigits[byte >> 4];
    text += kDigits[byte & 0xF];
  }
  return text;
}

}  // namespace quillmark::secrets
