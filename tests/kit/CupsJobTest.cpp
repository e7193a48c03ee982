/*
 * Checks two pure mappings of CUPS results, with no printer or server involved: the Russian
 * message for a refused job, and whether a status counts as success. Both are driven by tables of
 * IPP statuses passed on as plain integers.
 */
#include "kit/CupsJob.h"

#include <gtest/gtest.h>

#include <cups/ipp.h>

namespace {

// The whole message is compared, including the line break before the CUPS words.
TEST(CupsJob, ARefusalIsSaidInRussianWithCupsWordsAsTheDetail) {
    struct Case {
        ipp_status_t status;
        bool stopped;
        QString detail;
        QString said;
    };
    // The stopped flag changes the wording for the same status: «не принимает задания» becomes
    // «остановлен и не принимает задания». An empty detail drops the second line altogether, and
    // busy and service unavailable share one text.
    const Case cases[] = {
        {IPP_STATUS_ERROR_NOT_ACCEPTING_JOBS, false,
         QStringLiteral("Destination \"PCL\" is not accepting jobs."),
         QStringLiteral("Принтер «PCL» не принимает задания.\nСообщение CUPS: Destination \"PCL\" is not "
                        "accepting jobs.")},
        {IPP_STATUS_ERROR_NOT_ACCEPTING_JOBS, true, QStringLiteral("x"),
         QStringLiteral("Принтер «PCL» остановлен и не принимает задания.\nСообщение CUPS: x")},
        {IPP_STATUS_ERROR_NOT_FOUND, false, QStringLiteral("The printer or class does not exist."),
         QStringLiteral("Принтер «PCL» не найден.\nСообщение CUPS: The printer or class does not exist.")},
        {IPP_STATUS_ERROR_BUSY, false, QString(),
         QStringLiteral("Принтер «PCL» занят. Повторите печать позже.")},
        {IPP_STATUS_ERROR_SERVICE_UNAVAILABLE, false, QString(),
         QStringLiteral("Принтер «PCL» занят. Повторите печать позже.")},
        {IPP_STATUS_ERROR_PRINTER_IS_DEACTIVATED, false, QString(),
         QStringLiteral("Принтер «PCL» остановлен.")},
        {IPP_STATUS_ERROR_INTERNAL, true, QStringLiteral("Filter failed"),
         QStringLiteral("Принтер «PCL» остановлен и не принял задание.\nСообщение CUPS: Filter failed")},
        {IPP_STATUS_ERROR_INTERNAL, false, QString(), QStringLiteral("Принтер «PCL» не принял задание.")},
    };
    for (const Case& c : cases) {
        // Names the status in a failure message, as the cases differ by little else.
        SCOPED_TRACE(ippErrorString(c.status));
        EXPECT_EQ(CupsJob::refusal(QStringLiteral("PCL"), int(c.status), c.stopped, c.detail), c.said);
    }
    EXPECT_EQ(CupsJob::notFound(QStringLiteral("Офис")), QStringLiteral("Принтер «Офис» не найден."));
}

// Every successful status is a request done, those that ignored, substituted or found attributes in
// conflict too; redirections and errors are not.
TEST(CupsJob, SuccessfulStatusesAreARequestDone) {
    // Success is a range, not just IPP_STATUS_OK. The last case, -1, lies below IPP_STATUS_OK,
    // which is 0, so testing only for a value under the redirections would wrongly count it as
    // done.
    const struct {
        ipp_status_t status;
        bool done;
    } cases[] = {
        {IPP_STATUS_OK, true},
        {IPP_STATUS_OK_IGNORED_OR_SUBSTITUTED, true},
        {IPP_STATUS_OK_CONFLICTING, true},
        {IPP_STATUS_OK_EVENTS_COMPLETE, true},
        {IPP_STATUS_REDIRECTION_OTHER_SITE, false},
        {IPP_STATUS_ERROR_BAD_REQUEST, false},
        {IPP_STATUS_ERROR_NOT_ACCEPTING_JOBS, false},
        {IPP_STATUS_ERROR_INTERNAL, false},
        {ipp_status_t(-1), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(ippErrorString(c.status));
        EXPECT_EQ(CupsJob::done(int(c.status)), c.done);
    }
}

} // namespace
