// The chain calls of an init or a dealloc counted along every path (see ChainCallPaths.h).
//
// The paths reaching a point are summed up by which counts they have reached (none, one, two or
// more), with a call a path with one made and the branch that first let a path without one
// through, so that a finding can name the line that shows it.
#include "sema/ChainCallPaths.h"

#include <optional>
#include <utility>

#include "sema/NodeChildren.h"

namespace {

struct Paths {
    bool none = false;
    bool once = false;
    bool twice = false;
    QZSourceLocation onceAt;
    const QZASTNode* onceCall = nullptr;
    std::optional<std::pair<QZSourceLocation, std::string>> noneWay;

    bool reached() const { return none || once || twice; }
    static Paths start() {
        Paths p;
        p.none = true;
        return p;
    }
};

Paths joined(const Paths& a, const Paths& b) {
    Paths r;
    r.none = a.none || b.none;
    r.once = a.once || b.once;
    r.twice = a.twice || b.twice;
    r.onceAt = (a.once || a.twice) ? a.onceAt : b.onceAt;
    r.onceCall = (a.once || a.twice) ? a.onceCall : b.onceCall;
    r.noneWay = a.none && a.noneWay ? a.noneWay : b.none ? b.noneWay : std::nullopt;
    return r;
}

// Of two ways that meet, the one without a call that the other has: where they part, if nothing
// inside it said so already.
void nameTheWayWithout(Paths& without, const Paths& with, const QZSourceLocation& at, const char* way) {
    if (without.none && !with.none && !without.noneWay) without.noneWay = std::make_pair(at, std::string(way));
}

class Follower {
public:
    explicit Follower(const std::function<bool(const QZASTNode&)>& isChainCall) : isChainCall_(isChainCall) {}

    QZChainPaths finish(const QZNodePtr& body) {
        Paths end = follow(body, Paths::start());
        if (end.none && end.noneWay) {
            result_.findings.push_back(
                {QZChainFinding::Kind::NoneAtEnd, end.noneWay->first, QZSourceLocation(), end.noneWay->second});
        }
        return std::move(result_);
    }

private:
    void call(const QZASTNode& node, Paths& p) {
        ++result_.calls;
        result_.callNodes.push_back(&node);
        if (loopDepth_ > 0) {
            result_.findings.push_back(
                {QZChainFinding::Kind::InLoop, node.location(), QZSourceLocation(), "", &node, nullptr});
            return;
        }
        if (!p.reached()) return;
        if (p.once || p.twice) {
            result_.findings.push_back({QZChainFinding::Kind::Twice, node.location(), p.onceAt, "", &node, p.onceCall});
        }
        Paths after;
        after.once = p.none;
        after.twice = p.once || p.twice;
        after.onceAt = p.none ? node.location() : p.onceAt;
        after.onceCall = p.none ? &node : p.onceCall;
        p = after;
    }

    void expression(const QZNodePtr& node, Paths& p) {
        QZWalkTree(node, [](QZNodeKind) { return true; }, [&](const QZASTNode& part) {
            if (isChainCall_(part)) call(part, p);
            return false;
        });
    }

    Paths loopBody(const QZNodePtr& body, const Paths& p) {
        // A loop changes no count: its calls are findings of their own. What matters is the
        // returns inside it; its breaks and continues lead back to the same paths.
        Paths exits;
        exits_.push_back(&exits);
        ++loopDepth_;
        follow(body, p);
        --loopDepth_;
        exits_.pop_back();
        return p;
    }

    Paths follow(const QZNodePtr& node, Paths p) {
        if (!node) return p;
        switch (node->nodeKind()) {
            case QZNodeKind::Block:
                for (const QZNodePtr& statement : static_cast<const QZBlockNode&>(*node).statements())
                    p = follow(statement, std::move(p));
                return p;
            case QZNodeKind::If: {
                const auto& stmt = static_cast<const QZIfNode&>(*node);
                expression(stmt.condition(), p);
                Paths taken = follow(stmt.thenBlock(), p);
                Paths other = stmt.elseBlock() ? follow(stmt.elseBlock(), p) : p;
                nameTheWayWithout(taken, other, node->location(), "where this 'if' is taken");
                nameTheWayWithout(other, taken, node->location(),
                                  stmt.elseBlock() ? "through the 'else' of this 'if'" : "where this 'if' is not taken");
                return joined(taken, other);
            }
            case QZNodeKind::While: {
                const auto& stmt = static_cast<const QZWhileNode&>(*node);
                expression(stmt.condition(), p);
                return loopBody(stmt.body(), p);
            }
            case QZNodeKind::ForCStyle: {
                const auto& stmt = static_cast<const QZForCStyleNode&>(*node);
                p = follow(stmt.loopInit(), std::move(p));
                expression(stmt.condition(), p);
                ++loopDepth_;
                expression(stmt.increment(), p);
                --loopDepth_;
                return loopBody(stmt.body(), p);
            }
            case QZNodeKind::ForIn: {
                const auto& stmt = static_cast<const QZForInNode&>(*node);
                expression(stmt.collection(), p);
                return loopBody(stmt.body(), p);
            }
            case QZNodeKind::Switch: return followSwitch(static_cast<const QZSwitchNode&>(*node), std::move(p));
            case QZNodeKind::Break:
            case QZNodeKind::Continue:
                if (!exits_.empty()) *exits_.back() = joined(*exits_.back(), p);
                return Paths();
            case QZNodeKind::Return: {
                for (const QZNodePtr& value : static_cast<const QZReturnNode&>(*node).values()) expression(value, p);
                if (p.none) {
                    result_.findings.push_back(
                        {QZChainFinding::Kind::NoneAtReturn, node->location(), QZSourceLocation(), ""});
                }
                return Paths();
            }
            default:
                expression(node, p);
                return p;
        }
    }

    Paths followSwitch(const QZSwitchNode& stmt, Paths p) {
        expression(stmt.subject(), p);
        Paths out;
        bool hasDefault = false;
        for (const QZSwitchCase& arm : stmt.cases()) {
            hasDefault |= arm.isDefault();
            Paths breaks;
            exits_.push_back(&breaks);
            Paths end = p;
            for (const QZNodePtr& statement : arm.body()) end = follow(statement, std::move(end));
            exits_.pop_back();
            end = joined(end, breaks);
            if (end.none && !end.noneWay) end.noneWay = std::make_pair(arm.location(), std::string("through this 'case'"));
            out = out.reached() ? joined(out, end) : end;
        }
        if (!hasDefault) {
            nameTheWayWithout(p, out, stmt.location(), "where no case of this 'switch' matches");
            out = out.reached() ? joined(out, p) : p;
        }
        // No way through the switch calls: none of its arms is the way without a call.
        if (out.none && !out.once && !out.twice) out.noneWay = p.noneWay;
        return out;
    }

    const std::function<bool(const QZASTNode&)>& isChainCall_;
    QZChainPaths result_;
    std::vector<Paths*> exits_;
    int loopDepth_ = 0;
};

}  // namespace

QZChainPaths QZFollowChainCalls(const QZNodePtr& body, const std::function<bool(const QZASTNode&)>& isChainCall) {
    return Follower(isChainCall).finish(body);
}
