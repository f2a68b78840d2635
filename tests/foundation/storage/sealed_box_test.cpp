/*
 * Checks that sealBox and openBox undo each other and that a wrong key, an altered box or another
 * place is refused. A refused seal gives an empty optional, while a refused open throws
 * TarvelError. The tests share one 32-byte key and need neither files nor a keychain.
 */
#include "foundation/model/tarvel_error.h"
#include "foundation/storage/sealed_box.h"

#include <gtest/gtest.h>

namespace {

const QByteArray key(32, 'k');

TEST(SealedBox, OpensWhatItSealedWithAFreshNonceEachTime)
{
    for (const QByteArray &plaintext : {QByteArray(), QByteArray("{\"title\":\"Mow\"}"), QByteArray(70000, 'x')}) {
        const std::optional<QByteArray> first = sealBox(plaintext, key);
        const std::optional<QByteArray> second = sealBox(plaintext, key);
        ASSERT_TRUE(first && second);
        // The 28 bytes over the plaintext are a 12-byte nonce in front and a 16-byte tag, so even
        // an empty plaintext gives a box of 28.
        EXPECT_EQ(first->size(), plaintext.size() + 28);
        EXPECT_NE(first->left(12), second->left(12));
        EXPECT_EQ(openBox(*first, key), plaintext);
    }
    EXPECT_FALSE(sealBox("text", QByteArray(16, 'k')));
    EXPECT_FALSE(sealBox("text", QByteArray()));
}

// Any change to nonce, ciphertext or tag, a shortened box or another key fails
// authentication instead of yielding altered plaintext.
TEST(SealedBox, RefusesTamperedTruncatedOrForeignBoxes)
{
    const QByteArray box = *sealBox("work of the day", key);
    const auto flipped = [&](qsizetype at) {
        QByteArray bytes = box;
        bytes[at] = char(bytes[at] ^ 0x80);
        return bytes;
    };
    struct Case {
        const char *name;
        QByteArray box;
        QByteArray key;
    };
    // The box is 15 + 28 = 43 bytes long: byte 0 lies in the nonce, byte 12 begins the ciphertext
    // and byte 42 ends the tag. 27 bytes is one less than the box of an empty plaintext.
    const Case cases[] = {
        {"nonce changed", flipped(0), key},
        {"ciphertext changed", flipped(12), key},
        {"tag changed", flipped(box.size() - 1), key},
        {"last byte cut", box.chopped(1), key},
        {"shorter than nonce and tag", box.left(27), key},
        {"empty", QByteArray(), key},
        {"another key", box, QByteArray(32, 'j')},
        {"key of the wrong length", box, key.left(31)},
    };
    for (const Case &c : cases)
        EXPECT_THROW(openBox(c.box, c.key), TarvelError) << c.name;
}

// A box bound to a place opens only there; the layout is the same as unbound.
TEST(SealedBox, ABoundBoxOpensOnlyAtItsPlace)
{
    for (const QByteArray &plaintext : {QByteArray(), QByteArray("work of the day")}) {
        const QByteArray box = *sealBox(plaintext, key, "scope|command|s1");
        EXPECT_EQ(box.size(), plaintext.size() + 28);
        EXPECT_EQ(openBox(box, key, "scope|command|s1"), plaintext);
        for (const QByteArray &elsewhere : {QByteArray("scope|command|s2"), QByteArray("scope|site|s1"), QByteArray()})
            EXPECT_THROW(openBox(box, key, elsewhere), TarvelError) << elsewhere.toStdString();
    }
    // The other direction: a box sealed without a place does not open at one.
    EXPECT_THROW(openBox(*sealBox("unbound", key), key, "scope|command|s1"), TarvelError);
}

} // namespace
