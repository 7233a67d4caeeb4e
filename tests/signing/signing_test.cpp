// Ed25519 keys, detached signatures and their text forms, with real files in a fresh folder.
#include "signing/base64_text.h"
#include "signing/detached_signature.h"
#include "signing/key_files.h"
#include "signing/release_version.h"
#include "support/listing_signatures.h"
#include "support/temp_dir.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <sys/stat.h>

using namespace quorvane::signing;
using quorvane::test::ReadFile;
using quorvane::test::TempDir;
using quorvane::test::WriteFile;

namespace {

PrivateKey NewKey() {
    auto key = PrivateKey::Generate();
    EXPECT_TRUE(key);
    return *key;
}

TEST(Base64Text, StrictStandardForm) {
    EXPECT_EQ(EncodeBase64(""), "");
    EXPECT_EQ(EncodeBase64("f"), "Zg==");
    EXPECT_EQ(EncodeBase64("foob"), "Zm9vYg==");
    for (std::string bytes : {std::string(), std::string("f"), std::string("fo"), std::string("foo"),
                              std::string("\0\xff\x10", 3), std::string(64, '\x7f')})
        EXPECT_EQ(DecodeBase64(EncodeBase64(bytes)), bytes);
    // Wrong length, foreign characters, padding inside, non-zero unused bits, URL alphabet, blanks.
    for (const char* bad : {"Zg=", "Zg", "Z===", "Zg=a", "Zh==", "Zm9v-_==", "Zm9v YQ==", "Zm9v\n"})
        EXPECT_FALSE(DecodeBase64(bad)) << bad;
}

TEST(Ed25519Keys, SignAndVerifyBytes) {
    const PrivateKey key = NewKey();
    const PrivateKey other = NewKey();
    const std::string message = "1.0.9.0|0e28b935|1|http://h/q";
    auto signature = key.Sign(message);
    ASSERT_TRUE(signature);
    EXPECT_EQ(signature->size(), kSignatureBytes);

    EXPECT_TRUE(key.Public().Verify(message, *signature));
    EXPECT_FALSE(other.Public().Verify(message, *signature));
    EXPECT_FALSE(key.Public().Verify(message + " ", *signature));
    std::string flipped = *signature;
    flipped[10] = static_cast<char>(flipped[10] ^ 1);
    EXPECT_FALSE(key.Public().Verify(message, flipped));
    EXPECT_FALSE(key.Public().Verify(message, signature->substr(0, 63)));
    EXPECT_FALSE(key.Public().Verify(message, ""));

    // The empty message is a message like any other.
    auto empty = key.Sign("");
    ASSERT_TRUE(empty);
    EXPECT_TRUE(key.Public().Verify("", *empty));
    EXPECT_FALSE(key.Public().Verify("x", *empty));
}

std::string FromHex(std::string_view hex) {
    std::string bytes;
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
        bytes += static_cast<char>(std::stoi(std::string(hex.substr(i, 2)), nullptr, 16));
    return bytes;
}

// A private key of the given 32-byte secret in the PEM form the keys are kept in (PKCS#8: a
// fixed 16-byte head, then the secret).
std::string PemOfSecret(const std::string& secret) {
    const std::string der = FromHex("302e020100300506032b657004220420") + secret;
    return "-----BEGIN PRIVATE KEY-----\n" + EncodeBase64(der) + "\n-----END PRIVATE KEY-----\n";
}

// Known answers from RFC 8032, section 7.1, TEST 1 to 3: signing our own way and verifying our
// own way could agree with each other and still not be Ed25519.
TEST(Ed25519Keys, KnownAnswersOfTheStandard) {
    struct Vector {
        const char* name;
        const char* secret;
        const char* publicKey;
        const char* message;
        const char* signature;
    };
    const Vector vectors[] = {
        {"TEST 1", "9d61b19deffd5a60ba844af492ec2cc44449c5697b326919703bac031cae7f60",
         "d75a980182b10ab7d54bfed3c964073a0ee172f3daa62325af021a68f707511a", "",
         "e5564300c360ac729086e2cc806e828a84877f1eb8e5d974d873e06522490155"
         "5fb8821590a33bacc61e39701cf9b46bd25bf5f0595bbe24655141438e7a100b"},
        {"TEST 2", "4ccd089b28ff96da9db6c346ec114e0f5b8a319f35aba624da8cf6ed4fb8a6fb",
         "3d4017c3e843895a92b70aa74d1b7ebc9c982ccf2ec4968cc0cd55f12af4660c", "72",
         "92a009a9f0d4cab8720e820b5f642540a2b27b5416503f8fb3762223ebdb69da"
         "085ac1e43e15996e458f3613d0f11d8c387b2eaeb4302aeeb00d291612bb0c00"},
        {"TEST 3", "c5aa8df43f9f837bedb7442f31dcb7b166d38535076f094b85ce3a2e0b4458f7",
         "fc51cd8e6218a1a38da47ed00230f0580816ed13ba3303ac5deb911548908025", "af82",
         "6291d657deec24024827e69c3abe01a30ce548a284743a445e3680d7db5ac3ac"
         "18ff9b538d16f290ae67f760984dc6594a7c15e9716ed28dc027beceea1ec40a"},
    };
    for (const Vector& v : vectors) {
        SCOPED_TRACE(v.name);
        auto key = PrivateKey::FromPem(PemOfSecret(FromHex(v.secret)));
        ASSERT_TRUE(key);
        const std::string publicBytes = FromHex(v.publicKey);
        const PublicKey derived = key->Public();
        EXPECT_EQ(std::string(derived.Bytes().begin(), derived.Bytes().end()), publicBytes);
        EXPECT_EQ(derived.Text(), EncodeBase64(publicBytes));

        const std::string message = FromHex(v.message);
        const std::string signature = FromHex(v.signature);
        auto made = key->Sign(message);
        ASSERT_TRUE(made);
        EXPECT_EQ(*made, signature);

        // The standard's public key alone, as the launcher holds it, verifies the standard's bytes.
        auto holder = PublicKey::FromText(EncodeBase64(publicBytes));
        ASSERT_TRUE(holder);
        EXPECT_TRUE(holder->Verify(message, signature));
        std::string flipped = signature;
        flipped[63] = static_cast<char>(flipped[63] ^ 0x01);
        EXPECT_FALSE(holder->Verify(message, flipped));
        EXPECT_FALSE(holder->Verify(message + "x", signature));
    }
}

TEST(Ed25519Keys, TextFormsRoundTrip) {
    const PrivateKey key = NewKey();
    const std::string publicText = key.Public().Text();
    EXPECT_EQ(publicText.size(), 44u);
    auto parsed = PublicKey::FromText(" " + publicText + "\r\n");
    ASSERT_TRUE(parsed);
    EXPECT_EQ(*parsed, key.Public());

    const std::string pem = key.Pem();
    EXPECT_EQ(pem.rfind("-----BEGIN PRIVATE KEY-----\n", 0), 0u) << pem;
    auto reread = PrivateKey::FromPem(pem);
    ASSERT_TRUE(reread);
    EXPECT_EQ(reread->Public(), key.Public());

    std::string error;
    for (const std::string& bad : {std::string(), std::string("AAAA"), publicText.substr(4),
                                   EncodeBase64(std::string(33, 'k')), publicText + "AAAA"}) {
        EXPECT_FALSE(PublicKey::FromText(bad, &error)) << bad;
        EXPECT_FALSE(error.empty());
    }
}

TEST(Ed25519Keys, OnlyEd25519PemKeysAreTaken) {
    EVP_PKEY* rsa = EVP_PKEY_Q_keygen(nullptr, nullptr, "RSA", size_t(1024));
    ASSERT_NE(rsa, nullptr);
    BIO* bio = BIO_new(BIO_s_mem());
    PEM_write_bio_PKCS8PrivateKey(bio, rsa, nullptr, nullptr, 0, nullptr, nullptr);
    char* data = nullptr;
    const long size = BIO_get_mem_data(bio, &data);
    const std::string rsaPem(data, static_cast<size_t>(size));
    BIO_free(bio);
    EVP_PKEY_free(rsa);

    std::string error;
    EXPECT_FALSE(PrivateKey::FromPem(rsaPem, &error));
    EXPECT_EQ(error, "not an Ed25519 private key");
    for (const std::string& bad : {std::string(),
                                   std::string("-----BEGIN PRIVATE KEY-----\nAAAA\n-----END PRIVATE "
                                               "KEY-----\n"),
                                   NewKey().Public().Text()}) {
        error.clear();
        EXPECT_FALSE(PrivateKey::FromPem(bad, &error));
        EXPECT_FALSE(error.empty());
    }
}

TEST(SignatureText, OneBase64LineOfSixtyFourBytes) {
    const PrivateKey key = NewKey();
    const std::string signature = *key.Sign("data");
    const std::string text = SignatureText(signature);
    EXPECT_EQ(text.size(), 89u);
    EXPECT_EQ(text.back(), '\n');
    EXPECT_EQ(text.find('\n'), text.size() - 1);
    for (const std::string& form : {text, text.substr(0, 88), text.substr(0, 88) + "\r\n"})
        EXPECT_EQ(ParseSignatureText(form), signature);

    std::string error;
    EXPECT_TRUE(VerifySignatureText(key.Public(), "data", text, &error));
    EXPECT_FALSE(VerifySignatureText(key.Public(), "Data", text, &error));
    EXPECT_EQ(error, "signature does not match");
    for (const std::string& bad : {std::string(), text + "\n", " " + text, text.substr(0, 84) + "\n",
                                   EncodeBase64(std::string(65, 's')) + "\n"}) {
        EXPECT_FALSE(VerifySignatureText(key.Public(), "data", bad, &error)) << bad;
        EXPECT_EQ(error, "malformed signature");
    }
}

// The dated statement rides on a second line; the first stays the plain signature, and each line
// is checked, so neither a date nor the file can be changed alone.
TEST(SignatureText, DatedFormCarriesSignedReleaseAndValidUntil) {
    const PrivateKey key = NewKey();
    const ListingDates dates{"2024-02-01T10:20:30Z", "2024-03-02T10:20:30Z"};
    const std::string text = *DatedSignatureText(key, "manifest", dates);
    const std::size_t lineEnd = text.find('\n');
    ASSERT_NE(lineEnd, std::string::npos);
    EXPECT_EQ(text.substr(0, lineEnd + 1), SignatureText(*ParseSignatureText(text)));
    const std::string line = text.substr(lineEnd + 1);
    EXPECT_EQ(line.substr(0, 63), "released 2024-02-01T10:20:30Z valid-until 2024-03-02T10:20:30Z ");
    std::string error;
    auto verified = VerifySignatureFile(key.Public(), "manifest", text, &error);
    ASSERT_TRUE(verified) << error;
    EXPECT_EQ(verified->releaseDate, dates.released);
    EXPECT_EQ(verified->validUntil, dates.validUntil);
    auto plain = VerifySignatureFile(key.Public(), "manifest", SignatureText(*key.Sign("manifest")));
    EXPECT_FALSE(plain->releaseDate);
    EXPECT_FALSE(plain->validUntil);
    // The older form still reads, with no valid-until: the update rule decides what that means.
    auto older =
        VerifySignatureFile(key.Public(), "manifest",
                            quorvane::test::FormOneListingSignature(key, "manifest", dates.released), &error);
    ASSERT_TRUE(older) << error;
    EXPECT_EQ(older->releaseDate, dates.released);
    EXPECT_FALSE(older->validUntil);

    auto replaced = [&](std::size_t at, const std::string& with) {
        std::string changed = text;
        changed.replace(lineEnd + 1 + at, with.size(), with);
        return changed;
    };
    const std::string sig = line.substr(63);
    const std::string head = text.substr(0, lineEnd + 1);
    struct Case {
        const char* name;
        std::string text;
        const char* reason;
    };
    for (const Case& c : {
             Case{"release date changed", replaced(9, "2023"), "release date signature does not match"},
             Case{"valid-until moved on", replaced(42, "2026"), "release date signature does not match"},
             // Without its valid-until the line reads as the older form, whose statement differs.
             Case{"valid-until cut out", head + "released 2024-02-01T10:20:30Z " + sig,
                  "release date signature does not match"},
             Case{"another key's dates",
                  head + DatedSignatureText(NewKey(), "manifest", dates)->substr(lineEnd + 1),
                  "release date signature does not match"},
             Case{"valid-until before the release",
                  head + "released 2024-02-01T10:20:30Z valid-until 2024-01-01T00:00:00Z " + sig,
                  "malformed signature"},
             Case{"valid-until no date", head + "released 2024-02-01T10:20:30Z valid-until 2024-03 " + sig,
                  "malformed signature"},
             Case{"release date no date", head + "released 2024-02-01 x\n", "malformed signature"},
             Case{"other word", head + "dated " + text.substr(lineEnd + 10), "malformed signature"},
             Case{"third line", text + "third line\n", "malformed signature"},
         }) {
        EXPECT_FALSE(VerifySignatureFile(key.Public(), "manifest", c.text, &error)) << c.name;
        EXPECT_EQ(error, c.reason) << c.name;
    }
    for (const ListingDates& bad : {ListingDates{"2024-13-01T00:00:00Z", "2025-01-01T00:00:00Z"},
                                    ListingDates{"2024-02-01T00:00:00Z", ""},
                                    ListingDates{"2024-02-01T00:00:00Z", "2024-01-31T23:59:59Z"}})
        EXPECT_FALSE(DatedSignatureText(key, "manifest", bad)) << bad.released << " " << bad.validUntil;
    EXPECT_TRUE(DatedSignatureText(key, "manifest", {dates.released, dates.released}));
}

TEST(ReleaseDates, FormSecondsAndBack) {
    for (const char* date : {"2024-02-01T10:20:30Z", "1999-12-31T23:59:60Z"})
        EXPECT_TRUE(IsReleaseDate(date)) << date;
    for (const char* date : {"2024-02-01", "2024-02-01T10:20:30", "2024-00-01T10:20:30Z",
                             "2024-02-01 10:20:30Z", "２024-02-01T10:20:30Z"})
        EXPECT_FALSE(IsReleaseDate(date)) << date;
    EXPECT_TRUE(IsReleaseDate(CurrentReleaseDate()));
    EXPECT_EQ(ReleaseDateSeconds("1970-01-01T00:00:00Z"), 0);
    EXPECT_EQ(ReleaseDateSeconds("2024-03-01T00:00:00Z"), 1709251200);
    EXPECT_EQ(ReleaseDateSeconds("2024-02-29T00:00:00Z").value() + 24 * 3600, 1709251200);
    EXPECT_FALSE(ReleaseDateSeconds("2024-02-29"));
    EXPECT_EQ(ReleaseDateAt(1709251200), "2024-03-01T00:00:00Z");
    EXPECT_EQ(ReleaseDateAt(*ReleaseDateSeconds("2099-12-31T23:59:59Z")), "2099-12-31T23:59:59Z");
    EXPECT_EQ(ReleaseDateAt(-100000000000), "");
}

TEST(DetachedFiles, SignAndVerifyFilesInPlace) {
    TempDir dir;
    const PrivateKey key = NewKey();
    const std::string program = dir.File("program");
    std::string content(3 << 20, '\0');
    for (size_t i = 0; i < content.size(); ++i)
        content[i] = static_cast<char>(i * 31 % 251);
    WriteFile(program, content);
    auto signature = SignFile(key, program);
    ASSERT_TRUE(signature);
    // The file's signature is the signature of its bytes: one check serves files and downloads alike.
    EXPECT_TRUE(key.Public().Verify(content, *signature));
    WriteFile(program + ".sig", SignatureText(*signature));

    std::string error;
    EXPECT_TRUE(VerifyFile(key.Public(), program, &error)) << error;
    EXPECT_FALSE(VerifyFile(NewKey().Public(), program, &error));
    EXPECT_NE(error.find("signature does not match"), std::string::npos) << error;

    content[content.size() / 2] ^= 1;
    WriteFile(program, content);
    EXPECT_FALSE(VerifyFile(key.Public(), program, &error));
    EXPECT_NE(error.find("signature does not match"), std::string::npos) << error;

    std::filesystem::remove(program + ".sig");
    EXPECT_FALSE(VerifyFile(key.Public(), program, &error));
    EXPECT_NE(error.find("missing signature"), std::string::npos) << error;

    EXPECT_FALSE(SignFile(key, dir.File("absent"), &error));
    EXPECT_NE(error.find("absent"), std::string::npos) << error;
    EXPECT_FALSE(SignFile(key, dir.Path(), &error));
    EXPECT_NE(error.find("is a folder"), std::string::npos) << error;

    // An empty file is signed as the empty message.
    WriteFile(dir.File("empty"), "");
    auto emptySignature = SignFile(key, dir.File("empty"));
    ASSERT_TRUE(emptySignature);
    EXPECT_TRUE(key.Public().Verify("", *emptySignature));
}

TEST(KeyFiles, NewKeyFileIsOwnerOnlyAndNeverReplaced) {
    TempDir dir;
    const PrivateKey key = NewKey();
    const std::string path = dir.File("release.pem");
    std::string error;
    ASSERT_TRUE(WriteNewPrivateKeyFile(path, key, &error)) << error;
    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    auto reread = ReadPrivateKeyFile(path, &error);
    ASSERT_TRUE(reread) << error;
    EXPECT_EQ(reread->Public(), key.Public());

    const std::string before = ReadFile(path);
    EXPECT_FALSE(WriteNewPrivateKeyFile(path, NewKey(), &error));
    EXPECT_NE(error.find("exists already"), std::string::npos) << error;
    EXPECT_EQ(ReadFile(path), before);

    EXPECT_FALSE(WriteNewPrivateKeyFile(dir.File("no/such/folder/key.pem"), key, &error));
    // Nothing but the one key file: no temporary names stay behind.
    size_t files = 0;
    for (const auto& entry : std::filesystem::directory_iterator(dir.Path())) {
        EXPECT_EQ(entry.path().filename(), "release.pem");
        ++files;
    }
    EXPECT_EQ(files, 1u);
}

TEST(ReleaseVersion, DottedNumbersCompareByValue) {
    struct Case {
        const char* a;
        const char* b;
        std::optional<int> order;
    };
    for (const Case& c : std::initializer_list<Case>{{"1.0.9.0", "1.0.8.0", 1},
                                                     {"1.0.8", "1.0.8.0", 0},
                                                     {"1.0.10", "1.0.9", 1},
                                                     {"2", "10", -1},
                                                     {"01.2", "1.2", 0},
                                                     {"1.0.8.0", "1.0.8.1", -1},
                                                     {"1..2", "1.2", std::nullopt},
                                                     {"1.2a", "1.2", std::nullopt},
                                                     {"", "1", std::nullopt},
                                                     {"1.2.", "1.2", std::nullopt},
                                                     {"1234567890", "1", std::nullopt}}) {
        auto order = CompareReleaseVersions(c.a, c.b);
        if (order)
            *order = *order < 0 ? -1 : (*order > 0 ? 1 : 0);
        EXPECT_EQ(order, c.order) << c.a << " vs " << c.b;
    }
}

} // namespace
