const longDate = new Intl.DateTimeFormat('en-US', {
  month: 'long',
  day: 'numeric',
  year: 'numeric',
});

/** A date in the "en-US" long form ("March 5, 2025"), in local time. */
export function formatLongDate(value: string | undefined): string {
  const date = new Date(value as string);
  return Number.isNaN(date.getTime()) ? 'Invalid Date' : longDate.format(date);
}
