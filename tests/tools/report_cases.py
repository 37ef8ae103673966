"""Instants, zones and the report line that each must give, for the end-to-end tests."""

from harness import MADRID

# (epoch seconds, zone, the report line between its CR LF pairs)
REPORTS = [
    (1704096307, MADRID, "Ahora es: L.1.1.2024, 09:05:07"),
    (1711846799, MADRID, "Ahora es: D.31.3.2024, 01:59:59"),  # the last second of winter time
    (1711846800, MADRID, "Ahora es: D.31.3.2024, 03:00:00"),  # the first of summer time
    (1729990799, MADRID, "Ahora es: D.27.10.2024, 02:59:59"),  # summer time ends ...
    (1729990800, MADRID, "Ahora es: D.27.10.2024, 02:00:00"),  # ... and the hour comes again
    (951865199, MADRID, "Ahora es: M.29.2.2000, 23:59:59"),
    (951865200, MADRID, "Ahora es: X.1.3.2000, 00:00:00"),
    (315529200, MADRID, "Ahora es: M.1.1.1980, 00:00:00"),
    (2147483647, MADRID, "Ahora es: M.19.1.2038, 04:14:07"),  # the last second of a 32-bit time_t
    (2147483648, MADRID, "Ahora es: M.19.1.2038, 04:14:08"),  # and the first past it
    (4102441199, MADRID, "Ahora es: J.31.12.2099, 23:59:59"),
    (253402297199, MADRID, "Ahora es: V.31.12.9999, 23:59:59"),
    (910670511599, MADRID, "Ahora es: V.31.12.30827, 23:59:59"),  # the last year Windows keeps
    (971890959599, MADRID, "Ahora es: D.31.12.32767, 23:59:59"),  # the last a report can show
    (1704096307, "Pacific/Kiritimati", "Ahora es: L.1.1.2024, 22:05:07"),
    (1704096307, "America/St_Johns", "Ahora es: L.1.1.2024, 04:35:07"),
    (1704096307, "Pacific/Pago_Pago", "Ahora es: D.31.12.2023, 21:05:07"),
    (1711846800, "CET-1CEST,M3.5.0,M10.5.0/3", "Ahora es: D.31.3.2024, 03:00:00"),
]

# (local time on the MS-DOS clock, which runs from 1980 to 2099; the report line it must give)
DOS_CLOCKS = [
    ("1980-01-01 10:20:30", "Ahora es: M.1.1.1980, 10:20:30"),
    ("1999-12-31 12:00:00", "Ahora es: V.31.12.1999, 12:00:00"),
    ("2000-02-29 12:00:00", "Ahora es: M.29.2.2000, 12:00:00"),  # a leap day of a leap century
    ("2000-03-01 08:30:00", "Ahora es: X.1.3.2000, 08:30:00"),  # the day after it
    ("2024-01-01 09:05:07", "Ahora es: L.1.1.2024, 09:05:07"),
    ("2024-02-29 18:45:00", "Ahora es: J.29.2.2024, 18:45:00"),
    ("2024-03-01 00:00:01", "Ahora es: V.1.3.2024, 00:00:01"),
    ("2099-12-31 12:34:56", "Ahora es: J.31.12.2099, 12:34:56"),  # the clock's last day
]


def year_of(line):
    """The year that a report line shows."""
    return int(line.split(",")[0].rsplit(".", 1)[1])
