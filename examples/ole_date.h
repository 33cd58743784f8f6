/* OLE Automation dates (days since 30 December 1899, the fraction the time of
 * day), as the library gives them, split into calendar fields; shared by the
 * examples. */
#ifndef QZR_EXAMPLES_OLE_DATE_H
#define QZR_EXAMPLES_OLE_DATE_H

struct CalendarTime {
    int year, month, day, hour, minute, second;
};

static struct CalendarTime SplitOleDate(double date) {
    struct CalendarTime t;
    /* Rounded to the second first, so that 08:29:59.9999 reads 08:30:00. */
    long long seconds = (long long)(date * 86400.0 + (date >= 0 ? 0.5 : -0.5));
    long long days = seconds >= 0 ? seconds / 86400 : -((-seconds + 86399) / 86400);
    long long rest = seconds - days * 86400;
    /* Days since 1970-01-01, then the civil date of that day count. */
    long long z = days - 25569 + 719468;
    long long era = (z >= 0 ? z : z - 146096) / 146097;
    long long doe = z - era * 146097;
    long long yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    long long doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    long long mp = (5 * doy + 2) / 153;
    t.day = (int)(doy - (153 * mp + 2) / 5 + 1);
    t.month = (int)(mp < 10 ? mp + 3 : mp - 9);
    t.year = (int)(yoe + era * 400 + (t.month <= 2));
    t.hour = (int)(rest / 3600);
    t.minute = (int)(rest / 60 % 60);
    t.second = (int)(rest % 60);
    return t;
}

#endif
