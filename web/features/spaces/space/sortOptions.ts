export type SortOption = 'date-desc' | 'date-asc' | 'title-asc' | 'title-desc';

export const sortOptionLabels: Readonly<Record<SortOption, string>> = {
  'date-desc': 'Date (newest first)',
  'date-asc': 'Date (oldest first)',
  'title-asc': 'Title (A\u2013Z)',
  'title-desc': 'Title (Z\u2013A)',
};
