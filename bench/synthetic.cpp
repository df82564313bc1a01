#include "synthetic.h"

#include "core/document/orgformat.h"

#include <boost/json.hpp>

#include <QString>

#include <cstdio>
#include <deque>
#include <map>
#include <random>

#include <unistd.h>

namespace tavelo::bench {

OrgData makeSyntheticOrg(int memberCount, unsigned seed)
{
    std::mt19937 rng(seed);
    auto pick = [&](int lo, int hi) {
        return std::uniform_int_distribution<int>(lo, hi)(rng);
    };
    static const char *titles[] = {"エンジニア", "マネージャー", "デザイナー", "営業", "人事"};
    static const char *skills[] = {"C++", "Go", "Figma", "SQL", "交渉", "採用"};
    static const char *statuses[] = {"active", "active", "active", "leave_of_absence", "planned"};

    OrgData data;
    data.organizationName = QStringLiteral("合成データ株式会社");
    data.members.reserve(size_t(memberCount));
    // Breadth-first growth: each manager gets 3-10 reports until the count is reached; the depth
    // limit of 8 keeps the tree wide, and the first levels fill quickly so depth is 5-8.
    struct Slot
    {
        std::string id;
        int depth;
        size_t pos;
    };
    std::deque<Slot> open;
    int next = 0;
    auto make = [&](const std::string *parent, int depth, int order) {
        const bool dept = depth < 3 || pick(0, 9) == 0;
        const std::string id = "m" + std::to_string(next++) + "-" + std::to_string(rng() % 100000);
        boost::json::object o;
        o["id"] = id;
        o["parentId"] = parent ? boost::json::value(*parent) : boost::json::value(nullptr);
        o["order"] = order;
        o["type"] = dept ? "department" : "person";
        o["name"] = (dept ? "部署" : "社員") + std::to_string(next);
        o["title"] = titles[pick(0, 4)];
        o["email"] = "user" + std::to_string(next) + "@example.com";
        o["phone"] = "03-0000-" + std::to_string(1000 + next % 9000);
        o["department"] = "第" + std::to_string(depth) + "本部";
        o["skills"] = boost::json::array{skills[pick(0, 5)], skills[pick(0, 5)]};
        o["status"] = statuses[pick(0, 4)];
        o["employmentType"] = "full_time";
        o["createdAt"] = "2026-01-01T00:00:00.000Z";
        o["updatedAt"] = "2026-01-01T00:00:00.000Z";
        data.members.emplace_back(std::move(o));
        open.push_back({id, depth, data.members.size() - 1});
    };
    const int roots = std::max(1, std::min(3, memberCount));
    for (int r = 0; r < roots; ++r)
        make(nullptr, 0, r);
    // Departments are led by their first person report, as in most real charts.
    std::vector<std::pair<size_t, std::string>> heads;
    while (next < memberCount && !open.empty()) {
        Slot parent = open.front();
        open.pop_front();
        if (parent.depth >= 7)
            continue;
        const size_t parentPos = parent.pos;
        const int reports = pick(3, 10);
        bool led = false;
        for (int i = 0; i < reports && next < memberCount; ++i) {
            make(&parent.id, parent.depth + 1, i);
            const auto &child = data.members.back();
            if (!led && child.isPerson() && data.members[parentPos].isDepartment()) {
                heads.emplace_back(parentPos, std::string(child.idView()));
                led = true;
            }
        }
    }
    for (const auto &[pos, head] : heads)
        data.members[pos] = data.members[pos].withField(
            field::headIds, boost::json::array{boost::json::string(head)});
    return data;
}

std::string makeSyntheticOrgText(int memberCount, unsigned seed)
{
    return formatOrgFile(makeSyntheticOrg(memberCount, seed), {},
                         QStringLiteral("2026-01-01T00:00:00.000Z"));
}

const OrgData &syntheticOrg(int memberCount)
{
    static std::map<int, OrgData> cache;
    auto it = cache.find(memberCount);
    if (it == cache.end())
        it = cache.emplace(memberCount, makeSyntheticOrg(memberCount)).first;
    return it->second;
}

const std::string &syntheticOrgText(int memberCount)
{
    static std::map<int, std::string> cache;
    auto it = cache.find(memberCount);
    if (it == cache.end())
        it = cache.emplace(memberCount, makeSyntheticOrgText(memberCount)).first;
    return it->second;
}

// A realistic export: Japanese headers, quoted cells with commas, a parent column naming an
// earlier row (a tree 3-10 wide), CRLF line ends.
QString makeRosterText(int rows, unsigned seed)
{
    std::mt19937 random(seed);
    QString text = QStringLiteral("社員番号,氏名,役職,部署,上司,メールアドレス,電話番号,備考\r\n");
    text.reserve(qsizetype(rows) * 110);
    for (int i = 0; i < rows; ++i) {
        const int parent = i == 0 ? -1 : int(random() % unsigned(std::max(1, i / 6 + 1)));
        text += QStringLiteral(
                    "E%1,社員 %1,%2,\"第%3部, 東京\",%4,user%1@example.com,03-0000-%5,%6\r\n")
                    .arg(i)
                    .arg(i % 7 == 0 ? QStringLiteral("部長") : QStringLiteral("メンバー"))
                    .arg(i % 40)
                    .arg(parent < 0 ? QString() : QStringLiteral("社員 %1").arg(parent))
                    .arg(i % 10000, 4, 10, QLatin1Char('0'))
                    .arg(i % 5 == 0 ? QStringLiteral("備考 \"\"あり\"\"") : QString());
    }
    return text;
}

long residentBytes()
{
    long pages = 0;
    long resident = 0;
    if (FILE *f = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2)
            resident = 0;
        std::fclose(f);
    }
    return resident * sysconf(_SC_PAGESIZE);
}

} // namespace tavelo::bench
