// Secrets in URLs and connection strings are hidden from what the driver
// shows; everything else stays byte for byte.
#include "base/mask.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

TEST(MaskSecrets, HidesPasswordLikeValues) {
  struct Case {
    const char *text, *want;
  };
  const Case cases[] = {
      // key=value forms of JDBC URLs and connection strings
      {"-Xmx64m -Dapp.password=secret -Dy=1", "-Xmx64m -Dapp.password=*** -Dy=1"},
      {"jdbc:h2:mem:x;USER=sa;PASSWORD=secret", "jdbc:h2:mem:x;USER=sa;PASSWORD=***"},
      {"jdbc:h2:mem:x;password=secret;MODE=PostgreSQL", "jdbc:h2:mem:x;password=***;MODE=PostgreSQL"},
      {"jdbc:postgresql://h/db?user=u&password=secret&ssl=true",
       "jdbc:postgresql://h/db?user=u&password=***&ssl=true"},
      {"jdbc:x:password=secret", "jdbc:x:password=***"},
      {"jdbc:sqlserver://h;databaseName=d;Pwd=secret", "jdbc:sqlserver://h;databaseName=d;Pwd=***"},
      {"UID=u;PWD={p;w}}x};URL={jdbc:x}", "UID=u;PWD=***;URL={jdbc:x}"},
      {"PWD={unclosed;rest", "PWD=***"},
      {"passwd=a;secret=b;token=c;apiKey=d;api_key=e;Credentials=f;keyStorePassword=g",
       "passwd=***;secret=***;token=***;apiKey=***;api_key=***;Credentials=***;keyStorePassword=***"},
      {"acceptURL( 'jdbc:x:;password=secret' ) returns false",
       "acceptURL( 'jdbc:x:;password=***' ) returns false"},
      {"host=h password=secret port=5", "host=h password=*** port=5"},
      {"\"password=secret\"", "\"password=***\""},
      // user information
      {"jdbc:mysql://scott:tiger@db:3306/x", "jdbc:mysql://scott:***@db:3306/x"},
      {"jdbc:mysql://scott:ti@ger@db/x", "jdbc:mysql://scott:***@db/x"},
      {"jdbc:mysql://scott:ti:ger@db/x", "jdbc:mysql://scott:***@db/x"},
      {"jdbc:oracle:thin:scott/tiger@db:1521:orcl", "jdbc:oracle:thin:scott/***@db:1521:orcl"},
      {"[jdbc:mysql://u:p@h]Access denied", "[jdbc:mysql://u:***@h]Access denied"},
      // nothing to hide
      {"jdbc:postgresql://127.0.0.1:5432/stvn", "jdbc:postgresql://127.0.0.1:5432/stvn"},
      {"jdbc:mysql://scott@db/x", "jdbc:mysql://scott@db/x"},
      {"http://host:80/a@b", "http://host:80/a@b"},
      {"mail admin@example.com", "mail admin@example.com"},
      {"/opt/icons/logo@2x.png", "/opt/icons/logo@2x.png"},
      {"password authentication failed for user \"stvn\"", "password authentication failed for user \"stvn\""},
      {"password=;user=sa", "password=;user=sa"},
      {"monkeys=3;user=sa;Z\xC3\xBCrich=\xF0\x9F\x98\x80", "monkeys=3;user=sa;Z\xC3\xBCrich=\xF0\x9F\x98\x80"},
      {"", ""},
      // several at once, and text that is already masked
      {"a://u:p@h;pwd=x;Key=y", "a://u:***@h;pwd=***;Key=***"},
      {"password=***", "password=***"},
  };
  for (const Case &c : cases) EXPECT_EQ(mask_secrets(c.text), c.want) << c.text;
}

TEST(MaskSecrets, InPlaceStaysInItsBuffer) {
  // "pwd=x" grows by two bytes; the result is cut to the buffer, on whole
  // characters, and the byte after the buffer is untouched.
  struct Case {
    const char *text;
    size_t size;
    const char *want;
  };
  const Case cases[] = {
      {"pwd=x", 16, "pwd=***"},
      {"pwd=x", 7, "pwd=**"},
      {"\xC3\xA9pwd=x;\xC3\xA9", 10, "\xC3\xA9pwd=***"},
      {"\xC3\xA9pwd=x;\xC3\xA9", 12, "\xC3\xA9pwd=***;"},
      {"plain", 6, "plain"},
  };
  for (const Case &c : cases) {
    char buffer[32];
    memset(buffer, '#', sizeof buffer);
    snprintf(buffer, c.size, "%s", c.text);
    mask_secrets_in(buffer, c.size);
    EXPECT_STREQ(buffer, c.want) << c.text << " in " << c.size;
    EXPECT_EQ(buffer[c.size], '#') << c.text << " in " << c.size;
  }
}

}  // namespace
