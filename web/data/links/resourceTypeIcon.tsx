import { FaGlobe, FaLinkedin } from 'react-icons/fa';
import { SiGithub, SiGoogledrive, SiNotion, SiX, SiYoutube } from 'react-icons/si';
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
  youtube: SiYoutube,
  linkedin: FaLinkedin,
  x: SiX,
  googleDrive: SiGoogledrive,
  notion: SiNotion,
  github: SiGithub,
  globe: FaGlobe,
} as const;

/**
 * The icon element of a link kind, with the class "resource-type-icon" and its
 * name in `data-icon`, by which each screen's sheet styles it under its own root.
 */
export function getResourceTypeIcon(
  type: string | null | undefined,
  link?: string | null,
): ReactElement {
  const name = resourceTypeIconName(type, link);
  const Icon = icons[name];
  return <Icon className="resource-type-icon" data-icon={name} aria-hidden="true" />;
}
