import PictureAsPdf from '@mui/icons-material/PictureAsPdf';
import type { ReactElement } from 'react';
import { getResourceTypeIcon } from '../../../data/links/resourceTypeIcon';
import { ResourceType } from '../../../data/records';

/** A built-in learning resource a new user may start a space with. */
export interface StarterResource {
  id: string;
  title: string;
  url: string;
  description: string;
  category: string;
  resourceType: ResourceType;
  /** Minutes. */
  estimatedTime: number;
  icon: ReactElement;
}

export const starterResources: readonly StarterResource[] = [
  {
    id: 'suggested-2',
    title: 'The 2024 State of AI Report',
    url: 'https://www.stateof.ai/2024-report-launch',
    description: 'Comprehensive analysis of AI progress and trends',
    category: 'ai',
    resourceType: ResourceType.WEBPAGE,
    estimatedTime: 30,
    icon: getResourceTypeIcon('webpage'),
  },
  {
    id: 'suggested-3',
    title: 'Attention Is All You Need - Transformer Paper',
    url: 'https://arxiv.org/pdf/1706.03762',
    description: 'The groundbreaking paper that introduced the Transformer architecture',
    category: 'ai',
    resourceType: ResourceType.PDF,
    estimatedTime: 45,
    icon: <PictureAsPdf className="resource-type-icon" data-icon="pdf" aria-hidden="true" />,
  },
  {
    id: 'suggested-4',
    title: 'How to Remember Everything You Read',
    url: 'https://youtu.be/uiNB-6SuqVA?si=qv7mRb2Lh0aKc1Xe',
    description: 'Proven techniques to improve reading retention and recall',
    category: 'learning',
    resourceType: ResourceType.YOUTUBE,
    estimatedTime: 20,
    icon: getResourceTypeIcon('youtube'),
  },
  {
    id: 'suggested-6',
    title: '44 Harsh Truths About The Game Of Life - Naval Ravikant (4K)',
    url: 'https://youtu.be/KyfUysrNaco?si=Jz4pWc8Ye1tQnB3s',
    description:
      'Life wisdom and philosophical insights from entrepreneur Naval Ravikant on wealth, happiness and living well',
    category: 'productivity',
    resourceType: ResourceType.YOUTUBE,
    estimatedTime: 60,
    icon: getResourceTypeIcon('youtube'),
  },
];

const categoryColors: Record<string, string> = {
  tech: '#3b82f6',
  productivity: '#10b981',
  learning: '#f59e0b',
  ai: '#8b5cf6',
  design: '#ec4899',
};

/** The accent of a card's category. */
export function categoryColor(category: string): string {
  return categoryColors[category] ?? '#6b7280';
}
