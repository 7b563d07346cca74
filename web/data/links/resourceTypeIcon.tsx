import AddToDriveIcon from '@mui/icons-material/AddToDrive';
import ArticleIcon from '@mui/icons-material/Article';
import GitHubIcon from '@mui/icons-material/GitHub';
import LanguageIcon from '@mui/icons-material/Language';
import LinkedInIcon from '@mui/icons-material/LinkedIn';
import XIcon from '@mui/icons-material/X';
import YouTubeIcon from '@mui/icons-material/YouTube';
import type { ReactElement } from 'react';
import { getResourceTypeFromUrl } from './linkKinds';

export type ResourceTypeIconName =
  'youtube' | 'linkedin' | 'x' | 'googleDrive' | 'notion' | 'github' | 'globe';

/** Which icon a link kind shows: the link's own kind when a link is given, else the type. */
export function resourceTypeIconName(
  type: string | null | undefined,
  link?: string | null,
): ResourceTypeIconName {
  const kind = link ? getResourceTypeFromUrl(link) : String(type ?? '').toLowerCase();
  switch (kind) {
    case 'youtube':
      return 'youtube';
    case 'linkedin':
      return 'linkedin';
    case 'twitter':
      return 'x';
    case 'google_doc':
    case 'google_drive':
      return 'googleDrive';
    case 'notion':
      return 'notion';
    case 'github':
      return 'github';
    default:
      return 'globe';
  }
}

const icons = {
  youtube: YouTubeIcon,
  linkedin: LinkedInIcon,
  x: XIcon,
  googleDrive: AddToDriveIcon,
  notion: ArticleIcon,
  github: GitHubIcon,
  globe: LanguageIcon,
} as const;

/** The icon element of a link kind, with the class "resource-type-icon". */
export function getResourceTypeIcon(
  type: string | null | undefined,
  link?: string | null,
): ReactElement {
  const name = resourceTypeIconName(type, link);
  const Icon = icons[name];
  return <Icon className="resource-type-icon" data-icon={name} fontSize="inherit" />;
}
