#include "model/AppData.h"

namespace {

const Organization* findOrganization(const QList<Organization>& list, const std::optional<QUuid>& id) {
    if (!id) {
        return nullptr;
    }
    for (const Organization& org : list) {
        if (org.id == *id) {
            return &org;
        }
    }
    return nullptr;
}

} // namespace

const Organization& AppData::organizationFor(const std::optional<QUuid>& id) const {
    if (const Organization* org = findOrganization(organizations, id)) {
        return *org;
    }
    if (const Organization* org = findOrganization(organizations, defaultOrganizationId)) {
        return *org;
    }
    return organization;
}
