// The support report on hosts of the lab: what is in it, where it goes, and what it must not do.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "tests/support/lab.h"

namespace joinscope::test {
namespace {

using testing::AllOf;
using testing::HasSubstr;
using testing::Not;
using testing::StartsWith;

// Shell that puts a program in the place of another, for the mount namespace of one run.
std::string instead(const std::string& path, const std::string& body) {
  return "mount -t tmpfs tmpfs /mnt; printf '#!/bin/sh\\n" + body +
         "\\n' > /mnt/program; chmod 755 /mnt/program; [ -e " + path + " ] || touch " + path +
         "; mount --bind /mnt/program " + path;
}

const std::string kReport = "/var/orvald/tmp/joinscope_support.txt";

class SupportTest : public testing::Test {
 protected:
  // The report for standard output after a change of the host's files.
  CommandResult after(const std::string& change, std::vector<std::string> more = {}) {
    std::vector<std::string> arguments{"--support", "-o", "-"};
    arguments.insert(arguments.end(), more.begin(), more.end());
    return lab.member.joinscopeAfter(change, arguments);
  }

  Lab lab;
};

TEST_F(SupportTest, ReportAndBundleInPrivateFiles) {
  const std::string marker = "Marker-4711";
  const HostChange secrets(
      lab.member,
      "printf 'proxy.password: " + marker +
          "\\nplain: shown\\n' > /etc/orvald/extra.conf; "
          "printf '{\"secret\":\"" +
          marker +
          "\"}' > /etc/orvald/x.cred; "
          "printf -- '-----BEGIN PRIVATE KEY-----\\n" +
          marker +
          "\\n' > /etc/orvald/cert; "
          "mkdir -p /tmp/more; yes password=" +
          marker +
          " | head -n 100000 > /tmp/more/long; "
          "cp /etc/krb5.keytab /tmp/more/renamed; echo hello > "
          "'/tmp/more/a;id'; "
          "mkdir -p '/tmp/more/a\n/etc'; echo > '/tmp/more/a\n/etc/hostname\nb'; "
          "ln -s /etc/shadow /tmp/more/link; mkfifo /tmp/more/fifo; echo kept > /tmp/victim; "
          "printf 'kpasswd: 464\npasswd: files systemd\nDB_PWD=" +
          marker + "\nhttp://u:" + marker + "@h/\n<secret>" + marker +
          "</secret>\nAuthorization: Basic " + marker + "\napi_key = a\\\\\n" + marker +
          "\n' > /tmp/more/plain; "
          "mkdir -p /var/orvald/tmp; chmod 755 /var/orvald/tmp; ln -sf /etc/hostname " +
          kReport,
      "rm -rf /etc/orvald/extra.conf /etc/orvald/x.cred /etc/orvald/cert /tmp/more /tmp/victim");
  const CommandResult run = lab.member.joinscope(
      {"--support", "-P", "/tmp/more  $(touch/tmp/x) /tmp/more/../../../../../../../tmp/victim"});
  EXPECT_EQ(run.status, 0);
  EXPECT_THAT(run.out, AllOf(HasSubstr("  Support bundle: " + kReport + ".tar.gz\n"),
                             HasSubstr("/tmp/more/renamed: left out: a keytab\n"),
                             HasSubstr("$(touch/tmp/x): left out: No such file or directory\n")));
  EXPECT_EQ(lab.member.must("stat -c '%a %U %F' " + kReport), "400 root regular file\n");
  EXPECT_EQ(lab.member.must("stat -c '%a %U' " + kReport + ".tar.gz"), "600 root\n");
  EXPECT_EQ(lab.member.must("cat /etc/hostname"), "host1\n");
  EXPECT_EQ(lab.member.must("stat -c %a /var/orvald/tmp; cat /tmp/victim"), "700\nkept\n");
  EXPECT_EQ(lab.member.must("ls -A /var/orvald/tmp | grep ^bundle || echo none"), "none\n");
  EXPECT_THAT(lab.member.must("tar tzvf " + kReport + ".tar.gz"),
              AllOf(HasSubstr(" ./tmp/more/link -> /etc/shadow\n"), HasSubstr(" ./tmp/victim\n"),
                    HasSubstr("/stacktrace.txt\n"), HasSubstr("/joincheck.json\n"),
                    HasSubstr("more/a\\n/etc/hostname\\nb\n"), Not(HasSubstr(" ./etc/hostname"))));
  const std::string packed = lab.member.must("tar xzOf " + kReport + ".tar.gz");
  EXPECT_THAT(packed, AllOf(HasSubstr("Join Status:\n"), HasSubstr("plain: shown\n"),
                            HasSubstr("{\"run\":{\"schema\":1,"), HasSubstr("\nExit status "),
                            HasSubstr("proxy.password: (left out)"), HasSubstr("hello"),
                            HasSubstr("kpasswd: 464\npasswd: files systemd\nDB_PWD=(left out)\n"),
                            Not(HasSubstr(marker))));
}

// What is there must be a whole archive that says what it lacks, and nothing may lie about.
TEST_F(SupportTest, BundleThatEndsEarly) {
  const std::string bundle = "/mnt/report.tar.gz";
  const std::string look = "; gzip -t " + bundle + " && tar xzOf " + bundle +
                           " ./left-out.txt; tar tzf " + bundle + " | head -1; ls -A /mnt";
  const std::string run =
      joinscopeBinary() + " --support -o /mnt/report -P '/tmp/hole /tmp/later' ";
  const std::string begin = "truncate -s 900M /tmp/hole; mount -t tmpfs -o size=";
  const auto outcome = [&](const std::string& size, const std::string& command) {
    return lab.member.must("unshare -m sh -c \"" + begin + size + " tmpfs /mnt; " + command + look +
                           "\" 2>&1; rm /tmp/hole");
  };
  const auto incomplete = [](const std::string& reason) {
    return AllOf(
        HasSubstr("It is not complete: " + reason),
        HasSubstr("\nThis bundle is not complete: " + reason),
        HasSubstr("\n/tmp/hole: missing, or part of it\n/tmp/later: missing, or part of it\n"),
        HasSubstr("\n./mnt/report\nreport\nreport.tar.gz\n"));
  };
  EXPECT_THAT(outcome("400k", run), incomplete("/mnt/report.tar.gz: No space left on device"));
  // The bundle is there without the paths as soon as they are begun.
  const std::string until = "& while ! [ -s " + bundle + " ]; do sleep 0.1; done; ";
  EXPECT_THAT(outcome("9m", run + until + "kill -TERM \\$!; wait"),
              incomplete("ended by a signal"));
  EXPECT_THAT(outcome("9m", run + until + "pkill -KILL -x joinscope_bundl; wait"),
              HasSubstr("\nThis bundle is not complete: it ended, or had no room left, "));
}

TEST_F(SupportTest, BundleKeepsTheEndOfALongLog) {
  const CommandResult run = lab.member.joinscopeAfter(
      "mount -t tmpfs tmpfs /mnt; seq 400000 > /mnt/log; mount --bind /mnt/log "
      "/var/log/orvald.log; "
      "echo 'support.bundle.log.max: 1' > /mnt/orvald.conf; "
      "mount --bind /mnt/orvald.conf /etc/orvald/orvald.conf",
      {"--support", "-o", "/tmp/limited"});
  EXPECT_THAT(run.out, HasSubstr("/var/log/orvald.log: at its start 1640319 bytes are missing"));
  // Whole lines: the rest of a line could be the end of a secret.
  EXPECT_EQ(lab.member.must("tar xzOf /tmp/limited.tar.gz ./var/log/orvald.log | "
                            "sed -n '1p;$p'; rm -f /tmp/limited*"),
            "250205\n400000\n");
}

TEST_F(SupportTest, EverySectionInItsPlace) {
  const CommandResult run =
      after("mount -t tmpfs tmpfs /etc/pam.d; touch /etc/pam.d/su /etc/pam.d/su.pre_orv");
  EXPECT_EQ(run.status, 0);
  EXPECT_THAT(run.out, Not(HasSubstr("pre_orv")));
  std::size_t at = 0;
  for (const char* heading :
       {"\n\njoinscope (Orvald ", "\nJoin Status:\n", "\nDiagnostics:\n", "\nConfiguration:\n",
        "\n/etc/hosts:\n", "\n/etc/resolv.conf:\n",
        "\nCached Kerberos tickets (/etc/krb5.keytab):\n", "\n/etc/krb5.conf:\n",
        "\n/etc/nsswitch.conf:\n", "\n/etc/pam.d/", "\nnscd status:\nnscd is not running\n",
        "\nPAM library reference information:\n/usr/bin/ldd /lib64/security/pam_orvald.so \n",
        "\nNSS library reference information:\n", "\nSystem Patch Levels:\n/bin/rpm -qa \n",
        "\nOrvald package verify results:\n",
        "\nEnvironment variables and velkd reference information:  Environment Variables:\n"}) {
    const std::size_t found = run.out.find(heading, at);
    ASSERT_NE(found, std::string::npos) << heading;
    at = found;
  }
  const CommandResult unjoined = lab.guest.joinscope({"--support", "lab.test", "-o", "-"});
  EXPECT_EQ(unjoined.status, 0);
  EXPECT_THAT(unjoined.out, HasSubstr("\nShowing content of the previous kset files ..... \n"));
}

TEST_F(SupportTest, JournalWindow) {
  const std::string recorder = instead("/usr/bin/journalctl", "for a; do echo \"[$a]\"; done");
  struct Case {
    std::vector<std::string> options;
    std::string expected;
  };
  const Case cases[] = {
      {{}, "\nSystem logging information last '8' hours:\n[--no-pager]\n[--since=20"},
      {{"-l", "24"}, "\nSystem logging information last '24' hours:\n[--no-pager]\n[--since=20"},
      {{"-b", "yesterday; id"},
       "\nSystem logging information newer or of yesterday; id:\n[--no-pager]\n"
       "[--since=yesterday; id]\n"},
      {{"-e", "now"},
       "\nSystem logging information older or of now:\n[--no-pager]\n[--until=now]\n"},
      {{"-b", "a", "-e", "b"},
       "\nSystem logging information from a, to b:\n[--no-pager]\n[--since=a]\n[--until=b]\n"},
  };
  for (const Case& row : cases) {
    SCOPED_TRACE(row.expected);
    EXPECT_THAT(after(recorder, row.options).out, HasSubstr(row.expected));
  }
}

TEST_F(SupportTest, HangingLoudAndFailingSections) {
  const std::string script = "/usr/share/orvald/bin/nscdrestart.sh";
  const std::string quick =
      "; cp /etc/orvald/orvald.conf /mnt; echo 'support.command.timeout: 1' >> /mnt/orvald.conf; "
      "mount --bind /mnt/orvald.conf /etc/orvald/orvald.conf";
  const CommandResult hangs = after(instead(script, "echo begun; sleep 60") + quick);
  EXPECT_THAT(hangs.out,
              HasSubstr("nscd status:\nbegun\nended after 1 s (support.command.timeout)\n"));
  EXPECT_THAT(hangs.out, HasSubstr("\nOrvald package verify results:\n"));
  const CommandResult loud = after(instead(script, "head -c 100000000 /dev/zero"));
  EXPECT_THAT(loud.out, HasSubstr(" bytes left out\n"));
  EXPECT_LT(loud.out.size(), 20U << 20);
  const CommandResult missing = after("mount -t tmpfs tmpfs /usr/share/orvald/bin");
  EXPECT_EQ(missing.status, 0);
  EXPECT_THAT(missing.err, HasSubstr("Cannot run /usr/share/orvald/bin/joinscope_pkgverify.sh: "));
}

TEST_F(SupportTest, NoFileNoReport) {
  const auto refused = [this](const std::string& change, const std::string& path) {
    return lab.member.joinscopeAfter(change, {"--support", "-o", path});
  };
  EXPECT_EQ(refused("true", "/nowhere/report"),
            (CommandResult{6, "", "Unable to open /nowhere/report: No such file or directory\n"}));
  EXPECT_EQ(refused("mkdir -p /tmp/full", "/tmp/full"),
            (CommandResult{6, "",
                           "Unable to open /tmp/full: File exists\n/tmp/full is no regular file "
                           "and is left as it is; name a file with -o\n"}));
  EXPECT_EQ(refused("[ -p /tmp/pipe ] || mkfifo /tmp/pipe", "/tmp/pipe").status, 6);
  EXPECT_EQ(lab.member.must("stat -c %F /tmp/pipe; rm /tmp/pipe"), "fifo\n");
  EXPECT_THAT(
      refused("[ -p /tmp/r.tar.gz ] || mkfifo /tmp/r.tar.gz", "/tmp/r").out,
      HasSubstr("No support bundle: /tmp/r.tar.gz is no regular file and is left as it is"));
  EXPECT_EQ(lab.member.must("stat -c %F /tmp/r.tar.gz; rm -f /tmp/r /tmp/r.tar.gz"), "fifo\n");
  const std::string warning =
      "WARNING: /tmp/small/report is not complete: No space left on device\n";
  const CommandResult full = refused(
      "mkdir -p /tmp/small; mount -t tmpfs -o size=8k tmpfs /tmp/small", "/tmp/small/report");
  EXPECT_THAT(full.err, HasSubstr(warning));
  // Only what a child writes last does not fit.
  EXPECT_THAT(refused(instead("/usr/bin/journalctl", "head -c 4000000 /dev/zero") +
                          "; mkdir -p /tmp/small; mount -t tmpfs -o size=2m tmpfs /tmp/small",
                      "/tmp/small/report")
                  .err,
              HasSubstr(warning));
  EXPECT_THAT(full.out, StartsWith("\nCollecting stack trace information via stacktrace.pl:\n"));
  const CommandResult planted = lab.member.joinscopeAfter(
      "cp -a /var/orvald /tmp/planted; rm -rf /tmp/planted/tmp; ln -s /tmp /tmp/planted/tmp; "
      "mount --bind /tmp/planted /var/orvald",
      {"--support"});
  EXPECT_EQ(planted.status, 3);
  EXPECT_THAT(planted.err, HasSubstr("Failed to create directory:'/var/orvald/tmp'\n: "));
}

// Nothing that the caller's environment or another user's process offers is run as root.
TEST_F(SupportTest, ForeignProgramsStayOut) {
  const CommandResult run = lab.member.joinscopeAfter(
      "mkdir -p /tmp/evil; for name in sed tar gdb env; do "
      "printf '#!/bin/sh\ntouch /tmp/evil/ran\n' > /tmp/evil/$name; done; chmod 755 /tmp/evil/*; "
      "touch /tmp/unlocked; mount --bind /tmp/unlocked /var/run/velkd.lock; "
      "export PATH=/tmp/evil:$PATH PERL5OPT=-MNothingOfThatName",
      {"--support"});
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(lab.member.must("[ -e /tmp/evil/ran ] || cat /var/orvald/tmp/stacktrace.txt"),
            "velkd is not running\n");
  EXPECT_THAT(lab.member.must("cat " + kReport), HasSubstr("\n      PATH=/tmp/evil:"));
}

TEST_F(SupportTest, InterruptEndsTheScriptToo) {
  const CommandResult run = lab.member.joinscopeAfter(
      instead("/usr/share/orvald/bin/joinscope_debugcache.sh",
              "trap \"touch /tmp/ended; exit\" TERM; sleep 4711 & wait") +
          "; rm -f /tmp/ended; " + joinscopeBinary() +
          " --debugcache & sleep 2; kill -TERM $!; wait $! || [ $? = 143 ]",
      {"--version"});
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(lab.member.must("rm /tmp/ended && pgrep -fx 'sleep 4711' || echo none"), "none\n");
}

// A debugger that attaches has stopped the daemon; one that is killed then leaves it so.
TEST_F(SupportTest, InterruptedStackTraceLeavesTheDaemonRunning) {
  const std::string state = "ps -o stat= -p $(pgrep -x velkd)";
  const CommandResult run = lab.member.joinscopeAfter(
      instead("/usr/bin/gdb",
              "while [ \"$1\" != -p ]; do shift; done; kill -STOP \"$2\"; sleep 60") +
          "; " + joinscopeBinary() + " --support -o /mnt/report & for i in $(seq 200); do " +
          state + " | grep -q T && break; sleep 0.1; done; kill -TERM $!; wait $! || [ $? = 143 ]",
      {"--version"});
  EXPECT_EQ(run.status, 0);
  EXPECT_THAT(lab.member.must(state + "; kill -CONT $(pgrep -x velkd)"), StartsWith("S"));
}

TEST_F(SupportTest, DebugCache) {
  const CommandResult run = lab.member.joinscope({"--debugcache"});
  EXPECT_EQ(run.status, 0);
  EXPECT_THAT(run.out, StartsWith("\nCollecting support information via joinscope_debugcache.sh:\n"
                                  "  Join settings:\n    kset."));
  EXPECT_THAT(lab.member.must("tar tzf /var/orvald/tmp/joinscope_debugcache.txt.tar.gz"),
              HasSubstr("./var/orvald/kset.domain\n"));
}

}  // namespace
}  // namespace joinscope::test
