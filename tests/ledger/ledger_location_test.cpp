// Where a ledger is, and what of its location may be shown.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>

#include "ledger.h"
#include "ledger_location.h"
#include "scoped_environment.h"

namespace quillmark::test {
namespace {

using namespace ledger;
using testing::HasSubstr;
using testing::Not;

TEST(LedgerLocation, DefaultIsTheUsersDataFolder) {
  ScopedEnvironment home("HOME", "/home/line3");
  {
    ScopedEnvironment data("XDG_DATA_HOME", "/data/xdg");
    EXPECT_EQ(ParseLedgerLocation("default")->target, "/data/xdg/quillmark/ledger.sqlite3");
  }
  for (const char* ignored : {static_cast<const char*>(nullptr), "", "relative/path"}) {
    ScopedEnvironment data("XDG_DATA_HOME", ignored);
    const Result<LedgerLocation> location = ParseLedgerLocation("default");
    ASSERT_TRUE(location);
    EXPECT_EQ(location->kind, LedgerKind::SQLite);
    EXPECT_EQ(location->target, "/home/line3/.local/share/quillmark/ledger.sqlite3");
  }
}

TEST(LedgerLocation, ConnectionStringsArePostgresAndAnythingElseIsAFile) {
  for (const char* postgres :
       {"postgresql://line3@db.factory/ledger", "postgres://db/ledger", "service=quillmark",
        "host=/run/pg dbname=ledger", " dbname = ledger"}) {
    EXPECT_EQ(ParseLedgerLocation(postgres)->kind, LedgerKind::PostgreSQL) << postgres;
  }
  for (const char* file : {"ledger.sqlite3", "/var/lib/quillmark/ledger.db", "./a=b.db",
                           "postgresql.db", "C:\\ledger.db"}) {
    const Result<LedgerLocation> location = ParseLedgerLocation(file);
    EXPECT_EQ(location->kind, LedgerKind::SQLite) << file;
    EXPECT_EQ(location->target, file);
  }
  EXPECT_EQ(ParseLedgerLocation("").error().fault, LedgerFault::InvalidRequest);
}

TEST(LedgerLocation, APasswordIsNeverShown) {
  struct Case {
    const char* given;
    const char* shown;
  };
  for (const Case& c : {
           Case{"postgresql://line3:s3cret@db.factory:5433/ledger",
                "user=line3 dbname=ledger host=db.factory port=5433"},
           Case{"postgresql://line3@db/ledger?password=s3cret&sslmode=verify-full",
                "user=line3 dbname=ledger host=db sslmode=verify-full"},
           Case{"host=db password='s3cret x' dbname=ledger", "dbname=ledger host=db"},
           Case{"service=quillmark", "service=quillmark"},
           Case{"host='/run/my pg' password=s3cret", "host='/run/my pg'"},
           Case{"host='s3cret", "（无法解析的连接字符串）"},
       }) {
    const std::string shown = ParseLedgerLocation(c.given)->Display();
    EXPECT_THAT(shown, Not(HasSubstr("s3cret"))) << c.given;
    EXPECT_EQ(shown, c.shown) << c.given;
  }
}

// libpq quotes the piece of a connection string it stumbles on, and a
// misread URI makes the rest of a password a database name: neither the
// refusal nor the failure to connect may show it.
TEST(LedgerLocation, NoMessageShowsAPasswordLibpqCouldNotRead) {
  for (const char* given : {
           "postgresql://st1:hunter2%zzS3cr3tTail@/qm?host=/nonexistent",
           "postgresql://st1:hunter2/S3cr3tTail@/qm?host=/nonexistent",
           "postgresql://st1:hunter2?S3cr3tTail@/qm?host=/nonexistent",
           "postgresql://st1:hunter2 S3cr3tTail@/qm?host=/nonexistent",
           "host=/nonexistent password=hunter2 S3cr3tTail dbname=qm",
           "host=/nonexistent password=hunter2%zz/S3cr3tTail dbname=qm",
           "host=/nonexistent password='hunter2 S3cr3tTail dbname=qm",
           "host=/nonexistent password='hunter2 %/S3cr3tTail' dbname=qm",
       }) {
    const Result<LedgerLocation> location = ParseLedgerLocation(given);
    ASSERT_TRUE(location) << given;
    EXPECT_EQ(location->kind, LedgerKind::PostgreSQL) << given;
    EXPECT_THAT(location->Display(), Not(HasSubstr("S3cr3t"))) << given;
    const auto opened = OpenLedger(location.value());
    ASSERT_FALSE(opened) << given;
    EXPECT_THAT(opened.error().message, Not(HasSubstr("S3cr3t"))) << given;
    EXPECT_THAT(opened.error().message, Not(HasSubstr("hunter2"))) << given;
  }
}

TEST(LedgerLocation, AnUnreadableConnectionStringIsNamedAsSuch) {
  const auto opened = OpenLedger(ParseLedgerLocation("host=/nonexistent password=a b").value());
  ASSERT_FALSE(opened);
  EXPECT_EQ(opened.error().fault, LedgerFault::InvalidRequest);
  EXPECT_THAT(opened.error().message, testing::StartsWith("账本连接字符串无法解析！"));
}

}  // namespace
}  // namespace quillmark::test
