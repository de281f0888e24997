// What of a text leaves the host: a text with its secrets between marks is compared with what comes
// out, so that nothing else may be lost and nothing marked may stay.
#include "cli/support/bundle/redactor.h"

#include <gtest/gtest.h>

#include "cli/support/bundle/secret_files.h"

namespace joinscope {
namespace {

using std::string_view_literals::operator""sv;

constexpr std::string_view kOpen = "⟦";
constexpr std::string_view kClose = "⟧";

// The marked text as it stands on the disk, with what is marked in its place or left out.
std::string unmarked(std::string_view marked, bool withSecrets) {
  std::string text;
  for (std::size_t at = 0; at < marked.size();) {
    const std::size_t open = std::min(marked.find(kOpen, at), marked.size());
    text += marked.substr(at, open - at);
    if (open == marked.size()) break;
    const std::size_t start = open + kOpen.size();
    const std::size_t close = marked.find(kClose, start);
    text += withSecrets ? marked.substr(start, close - start) : kLeftOut;
    at = close + kClose.size();
  }
  return text;
}

std::string redacted(TextKind kind, std::string_view text, std::size_t piece) {
  Redactor redactor(kind);
  std::string out;
  for (std::size_t at = 0; at < text.size(); at += piece)
    redactor.take(text.substr(at, piece), out);
  redactor.finish(out);
  return out;
}

struct Case {
  const char* what;
  TextKind kind;
  std::string_view marked;
};

const Case kCases[] = {
    {"facts that look like secrets", TextKind::plain, R"(kpasswd: 464/tcp - good
passwd: files systemd
passwd:         files sss [NOTFOUND=return] compat
/etc/pam.d/passwd:
/etc/pam.d/common-password:
password	[success=1 default=ignore]	pam_unix.so obscure use_authtok try_first_pass
password requisite pam_deny.so
Password policy of the domain
PasswordAuthentication yes
password: yes
"token": null, "secret": "", "passwords": []
%admin ALL=(ALL) NOPASSWD: ALL
PWD=/root
SSH_ASKPASS=/usr/bin/ssh-askpass
bypass: on
password_file = /etc/app/pw
libsecret-1.so.0 => /lib/libsecret-1.so.0 (0x00007f)
/var/lib/secret: Permission denied
http://host:8080/a@b?c=d ssh://git@host/x ldap://[::1]:389
-----BEGIN CERTIFICATE-----
MIIBszCCAVmgAwIBAgIUQ
-----END CERTIFICATE-----
<secrets><user>u</user></secrets>
pwdLastSet: 133000000000000000
)"},
    {"settings", TextKind::plain, R"(bindpw ⟦Hunter 2⟧
  rootpw	⟦{SSHA}abcdef⟧
#bindpw ⟦old⟧
DB_PWD=⟦a⟧
password: ⟦{brace⟧
export SMTP_PASS=⟦b⟧
export A_PASSPHRASE='⟦it is long⟧' B=1
SSH_CREDENTIALS="⟦x\"y⟧"
password = ⟦with blanks = and signs⟧ # a comment
password=⟦a⟧, user=b
db_password2: ⟦c⟧
Proxy password: ⟦d e⟧
dn: cn=x
userPassword:: ⟦e1NTSEF9⟧
 ⟦bGluZQ==⟧
cn: x
api_key: "⟦k⟧" # comment
Nov 23 10:00:00 h app[1]: login user=u password=⟦p⟧ from=1.2.3.4
Nov 23 10:00:00 h app[1]: token: ⟦t⟧, retry
Server=s;Password=⟦q⟧;Database=d
//s/share /mnt cifs username=u,password=⟦m⟧,ro 0 0
curl --user-token ⟦o⟧ --password=⟦r⟧ -v
$config['db_password'] = '⟦it''s⟧';
{user=u, password=⟦w⟧}
Private key: ⟦a b⟧
pass phrase = ⟦x⟧
keytool -storepass ⟦changeit⟧ -keypass ⟦c2⟧ -alias x
machine h login u password ⟦p⟧
ldap_default_authtok = ⟦x⟧
ldap_default_authtok_type = password
openssl x -passin pass:⟦x⟧ -in password.txt
)"},
    {"URLs and headers", TextKind::plain, R"(url = http://user:⟦p@ss⟧@host:80/path?token=⟦t⟧&x=1
proxy http://u:⟦a/b⟧@h/ and ftp://u:⟦c⟧@h
git https://⟦ghp_0123456789012345678901234567⟧@github.example/x
Authorization: Basic ⟦dTpw⟧
> Proxy-Authorization: Negotiate ⟦YII=⟧
Authorization: Negotiate ⟦YIIabc⟧
 ⟦def⟧
Accept: */*
Cookie: ⟦a=b; c=d⟧
curl -H "Authorization: Bearer ⟦xyz⟧" https://h/
{"Authorization": "Bearer ⟦xyz⟧", "a": 1}
)"},
    {"JSON and YAML", TextKind::plain, R"({"user": "u", "password": "⟦a\"b⟧", "port": 1}
{"pin": 1, "clientSecret":⟦12345⟧, "b": [1]}
{"log": "{\"password\":\"⟦n⟧\",\"user\":\"u\"}"}
{"name": "DB_PASSWORD", "value": "⟦v⟧"}
"private_key":
    "⟦k l⟧",
"passwords": [⟦"a", "b"⟧], "x": 1
"tokens": 5, "secrets": [
  ⟦"a",⟧
  ⟦"b"⟧
], "port": 1
- name: API_TOKEN
  value: ⟦v⟧
- name: PORT
  value: 80
credentials:
  user: u
  password: ⟦p⟧
passphrase: |
  ⟦several words⟧

  ⟦and lines⟧
port: 1
secrets:
- ⟦one⟧
other: x
)"},
    {"XML", TextKind::plain, R"(<user>u</user><password>⟦p⟧</password>
<ns:Password type="x">⟦q⟧</ns:Password>
<login password="⟦r⟧" user="u"/>
<secret><![CDATA[⟦a<b⟧]]></secret>
<add key="DbPassword" value="⟦s⟧"/>
<property name="hibernate.password">⟦t⟧</property>
<passphrase>
  ⟦several⟧
  ⟦lines⟧</passphrase>
)"},
    {"continuation lines", TextKind::plain, R"(api_key = ⟦a⟧\
  ⟦bcd⟧\
⟦e⟧
user = u
syncrepl rid=1 \
  credentials=⟦c⟧ \
  searchbase="dc=x"
secret = ⟦one⟧\
⟦two=three⟧
text = """
password = """⟦in three⟧
⟦quotes⟧""" # x
password = "⟦first⟧
⟦second⟧" next=1
user=u
)"},
    {"keys in texts", TextKind::plain, R"(cert = x
-----BEGIN RSA PRIVATE KEY-----
⟦Proc-Type: 4,ENCRYPTED⟧
⟦⟧
⟦MIIEpAIBAAKCAQEA⟧
-----END RSA PRIVATE KEY-----
{"k": "-----BEGIN PRIVATE KEY-----⟦\nMIIE\n⟧-----END PRIVATE KEY-----\n"}
see -----BEGIN PRIVATE KEY----- in the manual
of the program: it is there
)"},
    {"orvald.conf", TextKind::properties, R"(krb5.keytab.name: /etc/krb5.keytab
cloud.proxy.cred.exp.chk.time: 1
cloud.proxy.server: http://u:⟦p⟧@proxy:80
proxy.password: ⟦x⟧
)"},
    {"a report", TextKind::report, R"(Diagnostics:
  password: as joinscope says
Configuration:
krb5.keytab.name: x
proxy.password: ⟦x⟧

/etc/hosts:
Diagnostics:
password: ⟦x⟧
)"},
};

TEST(Redactor, TakesTheSecretsAndNothingElse) {
  for (const Case& row : kCases) {
    for (const std::size_t piece : {std::size_t{1} << 20, std::size_t{7}}) {
      SCOPED_TRACE(row.what);
      EXPECT_EQ(redacted(row.kind, unmarked(row.marked, true), piece), unmarked(row.marked, false));
    }
  }
}

TEST(Redactor, LinesOfAnyLength) {
  std::string text = "{";
  while (text.size() < 3U << 20) text += R"("name": "value", "password": "Marker", )";
  const std::string out = redacted(TextKind::plain, text, text.size());
  EXPECT_EQ(out.find("Marker"), std::string::npos);
  EXPECT_EQ(redacted(TextKind::plain, "a\0password=b\0c"sv, 100), "a\0password=(left out)\0c"sv);
}

TEST(SecretFiles, AreKnownByTheirFirstBytes) {
  using Handling = FileKind::Handling;
  const std::pair<std::string_view, Handling> rows[] = {
      {"\x05\x02\0\0\0\x35"sv, Handling::leaveOut},
      {"\x05\x04\0\x0c"sv, Handling::leaveOut},
      {"-----BEGIN EC PRIVATE KEY-----\nx"sv, Handling::leaveOut},
      {"-----BEGIN CERTIFICATE-----\nx"sv, Handling::search},
      {"\x30\x77\x02\x01\x01\x04\x20"sv, Handling::leaveOut},      // RFC 5915
      {"\x30\x82\x04\xbe\x02\x01\0\x30"sv, Handling::leaveOut},    // RFC 5958
      {"\x30\x82\x09\x70\x02\x01\x03\x30"sv, Handling::leaveOut},  // RFC 7292
      {"\x30\x82\x01\x2d\x30\x57\x06\x09\x2a\x86\x48\x86\xf7\x0d\x01\x05\x0d"sv,
       Handling::leaveOut},
      {"\x30\x82\x03\x0b\x30\x82\x01\xf3"sv, Handling::keep},  // a certificate
      {"\xff\xfe-\0-\0"sv, Handling::leaveOut},
      {"-\0-\0-\0-\0-\0B\0"sv, Handling::leaveOut},
      {"\0-\0-\0-\0-\0-\0B"sv, Handling::leaveOut},
      {"\0\0\0\0\0\0\0\0text"sv, Handling::search},
      {"some text\x01\x02"sv, Handling::keep},
      {"\x1f\x8b\x08"sv, Handling::keep},
      {""sv, Handling::search},
  };
  for (const auto& [bytes, handling] : rows) {
    EXPECT_EQ(recogniseFile(bytes).handling, handling) << testing::PrintToString(bytes);
  }
}

}  // namespace
}  // namespace joinscope
