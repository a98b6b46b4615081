#pragma once
#include <QString>

#include <optional>

class SqlConnection;

// The company information: the single row of xt_userinfo with the office's
// name (printed in every receipt's title), contact person, telephone, fax,
// postcode, address and description.

// The word of the factory entry shipped in a new database. While the name
// contains it, administrators are asked for their own at every start.
inline const QString kFactoryCompanyWord = QStringLiteral("朔禾");
// What the company window's empty name field asks for.
inline const QString kCompanyNamePrompt = QStringLiteral("请填写您的公司名称");

// The name is still the factory entry's (it holds the factory word).
bool IsFactoryCompanyName(const QString &name);

// The name the company window shows in its field: the factory entry's is
// no name of the office's, the field stays empty and asks for one
// (kCompanyNamePrompt); any other is shown as it is.
QString CompanyNameToEdit(const QString &storedName);

// The company window opens without an owner window until it has been shown
// once (UI thread; starts true).
extern bool gUserInfoOwnerless;

struct CompanyInfo {
    int id = 0; // userinfoid; 0 for a row not stored yet
    QString username;
    QString linkman;
    QString phone;
    QString fax;
    QString zip;
    QString adr;
    QString remark;
};

// Longest texts of the fields, as the window takes them.
inline constexpr int kCompanyNameMax = 200;
inline constexpr int kLinkmanMax = 50;
inline constexpr int kPhoneMax = 100;
inline constexpr int kFaxMax = 50;
inline constexpr int kZipMax = 10;
inline constexpr int kAddressMax = 100;

// The row with the lowest userinfoid; nothing when the table is empty. On a
// connection of its own. Raises SqlError.
std::optional<CompanyInfo> LoadCompanyInfo();

// The refusal of a company name before any database work: the empty name
// ("公司名称不能为空，请重新输入！"; blanks count as a name) or one that still
// holds the factory word ("请正确填写您的公司或个人信息！"); "" otherwise.
QString CheckCompanyName(const QString &name);

// Saves the row: updates the row of info.id, or with id 0 inserts the first
// row (refused with "公司名称重复！" when the table has a row already). Answers
// "" or the text to show. Never raises.
QString SaveCompanyInfo(const CompanyInfo &info);

// Whether the start-up asks this operator for the company information: an
// administrator ("管理员" in the role) while the first company name (of
// xt_userinfo by userinfoid, as loaded into `firstName`) still holds the
// factory word.
bool CompanyPromptDue(const QString &operatorRole, const QString &firstName);
